// What an attacker can drop beside an elevated setup (a downloads folder) or
// into the user's temp folder must never run or be written through: system
// tools and DLLs planted beside Install.exe, beside UnInstall.exe and in the
// current folder, and a link planted at the install log's name, through a
// whole install and a whole removal with the real programs.
#include "tests/e2e/UninstallE2ETestSupport.h"

#include "system/UniqueHandle.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/SystemToolStandIn.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

// A bare IPv4 configuration makes both programs repair the host route: they
// start "route print" and "route add". The address is a documentation one and
// only ever reaches the loopback stand-in, which plays it.
constexpr char kRouteAddress[] = "203.0.113.7";

// The system tools the programs start (route for the host route, taskkill in
// the launcher, cmd for the clean-up batch).
constexpr const wchar_t* kPlantedTools[] = {L"route.exe", L"taskkill.exe", L"cmd.exe"};

// Every system DLL the programs use that Windows would look for beside them:
// imported before (bcrypt, crypt32, iphlpapi, netapi32, comctl32, gdiplus,
// secur32, oleacc), loaded at run time by us (xmllite) or by the system
// DLLs themselves (dnsapi, uxtheme, dwmapi, windowscodecs, propsys, version:
// the names a whole install and removal under Wine loads besides KnownDLLs).
constexpr const wchar_t* kPlantedDlls[] = {L"bcrypt",  L"crypt32", L"iphlpapi", L"netapi32",      L"comctl32",
                                           L"gdiplus", L"secur32", L"oleacc",   L"xmllite",       L"dnsapi",
                                           L"uxtheme", L"dwmapi",  L"propsys",  L"windowscodecs", L"version"};

// The two the common controls load by bare name when a window draws (Wine's
// comctl32 delay-loads uxtheme; the theme code asks for dwmapi).
constexpr const wchar_t* kWindowDlls[] = {L"uxtheme", L"dwmapi"};

// Names that Wine itself loads by a search the program cannot restrict, and
// Windows does not:
// - version: Wine's own user32.dll imports it, so the process loader takes
//   it with user32, from the program's folder first, before the program's
//   first line. On Windows user32 is a KnownDLL that does not import it, and
//   a KnownDLL's own imports come from the system's copies, never from the
//   program's folder; version.dll is then loaded only later, by name,
//   through the search the program has restricted to System32.
// - windowscodecs: gdiplus creates the imaging factory through COM, and
//   Wine's registry names that in-process server by its bare file name,
//   which Wine's COM loads with the search of LOAD_WITH_ALTERED_SEARCH_PATH.
//   Windows registers it by its full System32 path: nothing is searched.
// - propsys: an import of Wine's windowscodecs.dll, looked for with that
//   same unrestricted search.
// Under Wine these are left out of the planted set (a copy without their
// exports also aborts the program when it is called).
bool LoadedBySearchOnlyUnderWine(const wchar_t* dll) {
    const bool underWine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    const std::wstring name(dll);
    return underWine && (name == L"version" || name == L"windowscodecs" || name == L"propsys");
}

// The programs the planted DLLs are offered to.
constexpr const wchar_t* kOverriddenPrograms[] = {L"Install.exe", L"UnInstall.exe", L"LoadByName.exe"};

// Wine otherwise always takes its builtin DLL. "native,builtin" for those
// names makes it search the program's folder first, as Windows does for
// every DLL that is not a KnownDLL. Wine reads WINEDLLOVERRIDES only from the
// host environment it was started with (a child started by a Windows process
// whose environment block names it keeps the builtin: measured), so the same
// order is set where Wine also reads it at each program's start, the
// per-program key HKCU\Software\Wine\AppDefaults\<program>\DllOverrides.
// On Windows these keys mean nothing and the folder comes first anyway.
class CPlantedDllOverrides {
public:
    CPlantedDllOverrides() {
        for (const wchar_t* program : kOverriddenPrograms) {
            const std::wstring programKey = std::wstring(L"Software\\Wine\\AppDefaults\\") + program;
            DWORD disposition = 0;
            CUniqueRegKey key;
            if (::RegCreateKeyExW(HKEY_CURRENT_USER, programKey.c_str(), 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr,
                                  key.put(), &disposition) != ERROR_SUCCESS) {
                continue;
            }
            if (disposition == REG_CREATED_NEW_KEY) m_createdKeys.push_back(programKey);
            CUniqueRegKey overrides;
            if (::RegCreateKeyExW(key.get(), L"DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr, overrides.put(),
                                  &disposition) != ERROR_SUCCESS) {
                continue;
            }
            if (disposition == REG_CREATED_NEW_KEY) m_createdKeys.push_back(programKey + L"\\DllOverrides");
            static constexpr wchar_t kOrder[] = L"native,builtin";
            for (const wchar_t* dll : kPlantedDlls) {
                if (::RegSetValueExW(overrides.get(), dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder),
                                     sizeof(kOrder)) == ERROR_SUCCESS) {
                    m_setValues.emplace_back(programKey + L"\\DllOverrides", dll);
                }
            }
        }
    }
    ~CPlantedDllOverrides() {
        for (const auto& [keyPath, name] : m_setValues) {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, keyPath.c_str(), name.c_str());
        }
        // Innermost first; keys that were there before stay.
        for (auto key = m_createdKeys.rbegin(); key != m_createdKeys.rend(); ++key) {
            ::RegDeleteKeyW(HKEY_CURRENT_USER, key->c_str());
        }
    }
    bool Complete() const {
        return m_setValues.size() == std::size(kOverriddenPrograms) * std::size(kPlantedDlls);
    }
    CPlantedDllOverrides(const CPlantedDllOverrides&) = delete;
    CPlantedDllOverrides& operator=(const CPlantedDllOverrides&) = delete;

private:
    std::vector<std::wstring> m_createdKeys;
    std::vector<std::pair<std::wstring, std::wstring>> m_setValues;
};

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(find.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::wstring>& names) {
    std::string text;
    for (const std::wstring& name : names) text += " " + std::string(name.begin(), name.end());
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class PlantedFilesE2ETest : public CUninstallE2ETest {
protected:
    void SetUp() override {
        CUninstallE2ETest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_routeTool.Installed()) << "cannot put the stand-in route.exe into System32";
        m_strRouteRecord = Scratch() + L"\\system route.txt";
        m_strPlantedRecord = Scratch() + L"\\planted tools.txt";
        m_strMarkers = Scratch() + L"\\markers";
        ASSERT_TRUE(::CreateDirectoryW(m_strMarkers.c_str(), nullptr));
        Set(L"TAVRIN_ROUTE_RECORD", m_strRouteRecord);
        Set(L"TAVRIN_ROUTE_FIXTURE", L"");
        Set(L"TAVRIN_RECORD_FILE", m_strPlantedRecord);
        Set(L"TAVRIN_PLANTED_MARKERS", m_strMarkers);

        // Both programs read the bare address as their configuration.
        CStandinScenario scenario;
        scenario.Host(kStandinPrimaryConfigHost, standin::Config(kRouteAddress))
            .Host(kStandinFallbackConfigHost, standin::Config(kRouteAddress))
            .Host(kRouteAddress, standin::JsonAnswer());
        std::string error;
        m_session = CStandinSession::Open(scenario, error);
        ASSERT_NE(m_session, nullptr) << "stand-in: " << error;
        m_session->UseAsProxy();
    }
    void TearDown() override {
        CUninstallE2ETest::TearDown();
        for (const std::wstring& name : m_setNames) ::SetEnvironmentVariableW(name.c_str(), nullptr);
    }

    void Set(const wchar_t* name, const std::wstring& value) {
        ::SetEnvironmentVariableW(name, value.c_str());
        m_setNames.push_back(name);
    }

    // Puts recording stand-ins under the tools' names and the marker DLL
    // under the system DLLs' names into `folder`.
    void Plant(const std::wstring& folder) {
        const std::wstring helpers = TestProgramFolder();
        for (const wchar_t* tool : kPlantedTools) {
            ASSERT_TRUE(::CopyFileW((helpers + L"\\RecordCommandLine.exe").c_str(), (folder + L"\\" + tool).c_str(),
                                    FALSE));
        }
        for (const wchar_t* dll : kPlantedDlls) {
            if (LoadedBySearchOnlyUnderWine(dll)) continue;
            ASSERT_TRUE(::CopyFileW((helpers + L"\\PlantedDll.dll").c_str(), (folder + L"\\" + dll + L".dll").c_str(),
                                    FALSE));
        }
    }

    CSystemToolStandIn m_routeTool{L"route.exe", TestProgramFolder() + L"\\RouteStandIn.exe"};
    std::wstring m_strRouteRecord;
    std::wstring m_strPlantedRecord;
    std::wstring m_strMarkers;
    std::vector<std::wstring> m_setNames;
};

TEST_F(PlantedFilesE2ETest, PlantedToolsAndDllsNeverRunThroughAWholeInstallAndRemoval) {
    const std::wstring package = Scratch() + L"\\package";
    ASSERT_TRUE(CopyFolderTree(testsupport::PackageFolder(), package));
    // Beside Install.exe (also its current folder), and in the product tree
    // it copies, which puts them beside the installed UnInstall.exe.
    Plant(package);
    Plant(package + L"\\Ventaro");
    const std::wstring downloads = Scratch() + L"\\downloads";
    ASSERT_TRUE(::CreateDirectoryW(downloads.c_str(), nullptr));
    Plant(downloads);
    if (HasFatalFailure()) return;
    const CPlantedDllOverrides overrides;
    ASSERT_TRUE(overrides.Complete()) << "the DLL load order could not be set";

    // The planting works: a program that loads by name takes the planted DLL.
    ASSERT_TRUE(::CopyFileW((TestProgramFolder() + L"\\LoadByName.exe").c_str(),
                            (downloads + L"\\LoadByName.exe").c_str(), FALSE));
    CUniqueHandle control = testsupport::StartProgram(downloads + L"\\LoadByName.exe", L"netapi32.dll");
    ASSERT_TRUE(control);
    ASSERT_EQ(::WaitForSingleObject(control.get(), 30000), WAIT_OBJECT_0);
    ASSERT_EQ(FilesIn(m_strMarkers).size(), 1u)
        << "the control did not load the planted DLL:" << Joined(FilesIn(m_strMarkers));
    ::DeleteFileW((m_strMarkers + L"\\" + FilesIn(m_strMarkers).front()).c_str());

    const std::wstring product = InstallProduct(Scratch() + L"\\installed");
    ASSERT_FALSE(product.empty());
    ASSERT_TRUE(Exists(product + L"\\bcrypt.dll")) << "the planted DLLs were not copied with the product";
    // The installer's route repair went to System32's tool: print, then add.
    EXPECT_TRUE(WaitFor([&] { return Count(ReadFileBytes(m_strRouteRecord), "route add ") >= 1; }, 60000, 100))
        << ReadFileBytes(m_strRouteRecord);

    StartUninstaller(product + L"\\UnInstall.exe", downloads);
    EXPECT_TRUE(WaitFor([&] { return Count(ReadFileBytes(m_strRouteRecord), "route add ") >= 2; }, 60000, 100))
        << ReadFileBytes(m_strRouteRecord);
    SayGoodbye();
    // System32's cmd.exe ran the clean-up batch to its end.
    WaitForCleanup(product);

    const std::string routeCalls = ReadFileBytes(m_strRouteRecord);
    EXPECT_EQ(Count(routeCalls, "route print 0.0.0.0"), 2u) << routeCalls;
    EXPECT_EQ(Count(routeCalls, std::string("route add ") + kRouteAddress), 2u) << routeCalls;
    EXPECT_FALSE(Exists(m_strPlantedRecord)) << "a planted tool ran: " << ReadFileBytes(m_strPlantedRecord);
    EXPECT_TRUE(FilesIn(m_strMarkers).empty()) << "planted DLLs were loaded:" << Joined(FilesIn(m_strMarkers));
}

// uxtheme and dwmapi planted beside Install.exe and beside the installed
// UnInstall.exe: each program's window comes up (the common controls and the
// theme are loaded by then) and closes, and neither planted DLL ever ran.
TEST_F(PlantedFilesE2ETest, UxthemeAndDwmapiBesideEitherProgramAreNeverLoaded) {
    const std::wstring package = Scratch() + L"\\package";
    ASSERT_TRUE(CopyFolderTree(testsupport::PackageFolder(), package));
    const std::wstring helpers = TestProgramFolder();
    for (const std::wstring& folder : {package, package + L"\\Ventaro"}) {
        for (const wchar_t* dll : kWindowDlls) {
            ASSERT_TRUE(::CopyFileW((helpers + L"\\PlantedDll.dll").c_str(), (folder + L"\\" + dll + L".dll").c_str(),
                                    FALSE));
        }
    }
    const CPlantedDllOverrides overrides;
    ASSERT_TRUE(overrides.Complete()) << "the DLL load order could not be set";

    // The planting works for these names: a program that loads by name
    // beside them takes the planted copy.
    ASSERT_TRUE(::CopyFileW((helpers + L"\\LoadByName.exe").c_str(), (package + L"\\LoadByName.exe").c_str(), FALSE));
    for (const wchar_t* dll : kWindowDlls) {
        CUniqueHandle control = testsupport::StartProgram(package + L"\\LoadByName.exe", std::wstring(dll) + L".dll");
        ASSERT_TRUE(control);
        ASSERT_EQ(::WaitForSingleObject(control.get(), 30000), WAIT_OBJECT_0);
    }
    ASSERT_EQ(FilesIn(m_strMarkers).size(), std::size(kWindowDlls))
        << "the control did not load the planted DLLs:" << Joined(FilesIn(m_strMarkers));
    for (const std::wstring& marker : FilesIn(m_strMarkers)) ::DeleteFileW((m_strMarkers + L"\\" + marker).c_str());

    // Each program: its window up, then closed, then its process gone.
    const auto showAndClose = [&](const std::wstring& program, const wchar_t* title) {
        CStartedProgram started;
        ASSERT_TRUE(started.Start(program)) << "CreateProcessW failed: " << ::GetLastError();
        const HWND window = FindMainWindow(title, started.ProcessId(), kWindowTimeoutMs);
        ASSERT_NE(window, nullptr) << "no window";
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 1;
        ASSERT_TRUE(started.WaitForExit(30000, &code)) << "the program did not end when closed";
    };
    showAndClose(package + L"\\Install.exe", kInstallerTitle);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(FilesIn(m_strMarkers).empty()) << "Install.exe loaded:" << Joined(FilesIn(m_strMarkers));

    const std::wstring product = InstallProduct(Scratch() + L"\\installed");
    ASSERT_FALSE(product.empty());
    ASSERT_TRUE(Exists(product + L"\\uxtheme.dll")) << "the planted DLLs were not copied with the product";
    showAndClose(product + L"\\UnInstall.exe", kUninstallerTitle);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(FilesIn(m_strMarkers).empty()) << "planted DLLs were loaded:" << Joined(FilesIn(m_strMarkers));
}

// The install-time marker is written into the package's "Ventaro" folder,
// which the user's programs can write. A link planted there must not turn
// the elevated write into one on a file of the attacker's choice, and the
// install still completes with its marker in the product folder.
TEST_F(PlantedFilesE2ETest, ALinkAtThePackagesInstallTimeMarkerIsRefusedAndTheInstallSucceeds) {
    const std::wstring package = Scratch() + L"\\package";
    ASSERT_TRUE(CopyFolderTree(testsupport::PackageFolder(), package));
    const std::wstring marker = package + L"\\Ventaro\\InstallTime.txt";
    ::DeleteFileW(marker.c_str());
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring target =
        std::wstring(windows) + L"\\tavrin-marker-target-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    const std::string original = "a file of the system\r\n";
    ASSERT_TRUE(WriteFileBytes(target, original));
    struct CRestore {
        std::wstring target;
        ~CRestore() { ::DeleteFileW(target.c_str()); }
    } restore{target};
    ASSERT_TRUE(testsupport::MakeFileLink(marker, target));
    ASSERT_EQ(ReadFileBytes(marker), original) << "no link could be made at the marker's path";

    const std::wstring product = InstallProduct(Scratch() + L"\\installed");
    EXPECT_FALSE(product.empty()) << "the install did not succeed";
    EXPECT_EQ(ReadFileBytes(target), original) << "the install wrote through the link";
    EXPECT_EQ(ReadFileBytes(marker), original) << "the link was replaced";
    EXPECT_EQ(ReadFileBytes(product + L"\\InstallTime.txt").rfind("installtime ", 0), 0u)
        << "the product has no install-time marker";
}

// The elevated installer appends to a fixed name in the user's temp folder.
// A link planted there must not turn that append into a write elsewhere.
TEST_F(PlantedFilesE2ETest, ALinkAtTheInstallLogIsRefusedAndTheInstallSucceeds) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring log = std::wstring(temp) + L"TavrinIP-install.log";
    const std::wstring savedLog = Scratch() + L"\\saved install log";
    // Whatever is at the name (also a link left dangling) is moved aside and
    // put back at the end.
    WIN32_FIND_DATAW found{};
    const bool hadLog = static_cast<bool>(CUniqueFindHandle(::FindFirstFileW(log.c_str(), &found)));
    if (hadLog) {
        ASSERT_TRUE(::MoveFileW(log.c_str(), savedLog.c_str())) << ::GetLastError();
    }

    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring target =
        std::wstring(windows) + L"\\tavrin-log-target-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    const std::string original = "a file of the system\r\n";
    ASSERT_TRUE(WriteFileBytes(target, original));
    // Also when a check fails: the link, its target and the saved log.
    struct CRestore {
        std::function<void()> undo;
        ~CRestore() { undo(); }
    } restore{[&] {
        // The link itself, while its target is there: a link left dangling
        // at the log's name would refuse every later install's log.
        testsupport::RemoveLinkItself(log, FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(target.c_str());
        if (hadLog) ::MoveFileW(savedLog.c_str(), log.c_str());
    }};

    // Under Wine a host symbolic link (Wine's CreateSymbolicLinkW makes a
    // plain file), elsewhere the system's own.
    const std::string hostLog = testsupport::HostPath(log);
    const std::string hostTarget = testsupport::HostPath(target);
    if (hostLog.empty()) {
        ASSERT_TRUE(::CreateSymbolicLinkW(log.c_str(), target.c_str(), 0)) << ::GetLastError();
    } else {
        // -f: a link an earlier run left dangling is not listed by Wine and
        // could not be moved aside above.
        testsupport::StartProgram(L"Z:\\bin\\ln", L"-sf \"" + std::wstring(hostTarget.begin(), hostTarget.end()) +
                                                        L"\" \"" + std::wstring(hostLog.begin(), hostLog.end()) + L"\"");
    }
    // The link as planted: reading through it reaches the target.
    const auto linkInPlace = [&] { return ReadFileBytes(log) == original; };
    ASSERT_TRUE(WaitFor(linkInPlace, 10000, 20)) << "no link could be made at the log's path";

    const std::wstring product = InstallProduct(Scratch() + L"\\installed");
    EXPECT_FALSE(product.empty()) << "the install did not succeed";
    EXPECT_EQ(ReadFileBytes(target), original) << "the install wrote through the link";
    EXPECT_TRUE(linkInPlace()) << "the link was replaced";
}

}  // namespace
