// Fixture of the installer's end-to-end tests (see InstallE2ETestSupport.h).
#include "tests/support/VersionResource.h"
#include "tests/support/InstallE2ETestSupport.h"

#include "system/PathText.h"
#include "tests/support/PayloadManifestFiles.h"

#include "installer/InstallJob.h"
#include "system/ProductLayout.h"
#include "installer/Registration.h"
#include "system/MachineIdentity.h"
#include "system/ProcessList.h"
#include "system/ShellShortcuts.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/ProductLaunchLog.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cwctype>

using namespace automation;
using namespace testsupport;

namespace installe2e {
namespace {

// True when some component of a relative path begins with a dot.
bool HasDotComponent(const std::wstring& relative) {
    // Checks only the first character of each component: start is 0, then one past each backslash.
    // "bin\.hidden\x" is true at the second component, while "a.b\c" is false because a dot inside
    // a name does not count. An empty path is false.
    size_t start = 0;
    while (start < relative.size()) {
        if (relative[start] == L'.') return true;
        const size_t slash = relative.find(L'\\', start);
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    return false;
}

// The files an install of `sourceFolder` must put in place, relative, sorted.
std::vector<std::wstring> ExpectedFiles(const std::wstring& sourceFolder) {
    // Components that begin with a dot are dropped, so dot-named entries of the package (a
    // ".cache", say) are never expected in the install. The order is the one ListFiles gives.
    std::vector<std::wstring> files;
    for (const std::wstring& file : ListFiles(sourceFolder))
        if (!HasDotComponent(file)) files.push_back(file);
    return files;
}

// folder must end with a backslash, because each relative name is appended to it directly. An
// empty list gives false, so an empty expectation never counts as a complete tree.
bool AllPresent(const std::wstring& folder, const std::vector<std::wstring>& files) {
    for (const std::wstring& file : files)
        if (!Exists(folder + file)) return false;
    return !files.empty();
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring Lower(std::wstring text) {
    // towlower per character, for case-insensitive comparison of shortcut targets and folders.
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// A string of the version resource of `program` (first translation).
std::int64_t ReadInstallTimeMarker(const std::wstring& file, bool* ok) {
    const std::string text = ReadFileBytes(file);
    *ok = false;
    // Accepts only "installtime <number>\r\n": the 12-character prefix, at least 14 characters,
    // and a CRLF ending. *ok is cleared first, so every early return leaves it false.
    if (text.rfind("installtime ", 0) != 0 || text.size() < 14 || text.substr(text.size() - 2) != "\r\n") return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str() + 12, &end, 10);
    *ok = end == text.c_str() + text.size() - 2;
    return value;
}

// One WM_GETTEXT into a fixed buffer: a single round trip, so a text that
// changes between two queries cannot come back cut.
std::wstring ReadShortText(HWND window) {
    wchar_t buffer[256] = {};
    DWORD_PTR copied = 0;
    // WM_GETTEXT with a capacity of 256 copies at most 255 characters plus the terminator.
    // SMTO_ABORTIFHUNG with a 20 s bound makes a hung window or a failed send give an empty text
    // instead of blocking the watch loop.
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 20000,
                               &copied))
        return std::wstring();
    return std::wstring(buffer, std::min<size_t>(copied, 255));
}

}  // namespace

CExpectedInstall ExpectedInstall(const std::wstring& package, const std::wstring& installPath) {
    CExpectedInstall install;
    // sourceFolder has no trailing backslash while productFolder ends with one. Callers append
    // "\\" plus a file to the first and a file directly to the second.
    install.sourceFolder = package + L"\\Ventaro";
    install.installPath = installPath;
    install.productFolder = installPath + L"\\Ventaro\\";
    return install;
}

// Reports are the recorded requests for the "client/client_log" API call. ClientLogs filters the
// session's records with this.
bool IsReport(const CRecordedRequest& record) { return record.IsApiCall("client/client_log"); }

CMessageBox WaitForMessageBox(DWORD processId, const std::wstring& caption, DWORD timeoutMs) {
    CMessageBox box;
    box.window = FindMessageBox(processId, caption, timeoutMs);
    // When no box appeared within the timeout, window stays null and text stays empty.
    if (box.window != nullptr) box.text = MessageBoxText(box.window);
    return box;
}

bool AnswerMessageBox(const CMessageBox& box) {
    if (box.window == nullptr) return false;
    // Posted rather than sent, so this thread never blocks on the box's modal loop. Success is
    // judged only by the box window ceasing to exist within kStateTimeoutMs.
    if (!::PostMessageW(box.window, WM_COMMAND, IDOK, 0)) return false;
    return WaitFor([&] { return !::IsWindow(box.window); }, kStateTimeoutMs);
}

CShortcutFiles ShortcutFiles() {
    CShortcutFiles files;
    // The taskbar entry is looked for under the AppData shell folder, the desktop entry under the
    // desktop folder, and both menu entries under the common programs folder.
    ResolveShortcutFile(kFolderDesktop, kProductShortcutName, files.desktop);
    ResolveShortcutFile(kFolderCommonPrograms, kProductShortcutName, files.startMenu);
    ResolveShortcutFile(kFolderCommonPrograms, kUninstallerShortcutName, files.uninstaller);
    ResolveShortcutFile(kFolderAppData, kProductShortcutName, files.taskbar);
    return files;
}

void InstallE2ETest::SetUp() {
    // Stops before the session, the environment or any folder is touched, so TearDown has nothing
    // of this test to undo.
    ASSERT_FALSE(PackageFolder().empty()) << "TAVRIN_PACKAGE_DIR is not set";
    std::string error;
    // The config host points the client at two API hosts. The first answers through
    // standin::Delayed with 200, and the second answers at once.
    m_session = CStandinSession::Open(
        CStandinScenario()
            .Host(kStandinPrimaryConfigHost,
                  standin::Config(std::string("http://") + kApiHost1 + "|http://" + kApiHost2))
            .Host(kApiHost1, standin::Delayed(standin::JsonAnswer(), 200))
            .Host(kApiHost2, standin::JsonAnswer()),
        error);
    ASSERT_NE(m_session, nullptr) << error;
    // Inherited by the installer and, through it, by the product.
    m_session->UseAsProxy();
    // Set in this process's environment so that the installer, and through it the product, inherit
    // them. TearDown clears both variables.
    m_launchLog = m_scratch.Path() + L"\\product-launch.log";
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LAUNCH_LOG", m_launchLog.c_str());
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LIFETIME_MS", L"30000");
    // The list worker path: no stored service address.
    m_storedUrl.Remove();

    // Windows has the taskbar pin folder; Wine's prefix does not, and the
    // installer (rightly) does not create it.
    const std::wstring appData = ShellFolder(CSIDL_APPDATA);
    ASSERT_FALSE(appData.empty());
    m_taskbarFolder = appData + L"\\" + kTaskbarPinSubpath;
    // m_bCreatedTaskbarFolder records that SetUp made the folder, so TearDown removes it only in
    // that case and leaves an existing one alone.
    if (!IsFolder(m_taskbarFolder)) {
        ASSERT_TRUE(MakeFolders(m_taskbarFolder));
        m_bCreatedTaskbarFolder = true;
    }
    m_desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    m_programGroup = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + kProgramGroupName;
    // Clears what an earlier run left, so the registration checks see only this test's effects.
    RemoveInstallRecords();
}

void InstallE2ETest::TearDown() {
    // The installer and the product are stopped before the records and folders are removed, so
    // neither can still write into them while they go.
    if (m_installer.IsRunning()) m_installer.Terminate();
    // The product the installer started, or one a failed test left.
    KillProcessByName(L"TavrinIP.exe");
    RemoveInstallRecords();
    for (const std::wstring& folder : m_cleanupFolders) RemoveTree(folder);
    if (m_bCreatedTaskbarFolder) RemoveTree(m_taskbarFolder);
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LAUNCH_LOG", nullptr);
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LIFETIME_MS", nullptr);
    // The session goes last, after every process that used it as a proxy has been stopped.
    m_session.reset();
}

void InstallE2ETest::RemoveInstallRecords() {
    // Each removal's result is ignored, because any of these may already be absent.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue);
    const CShortcutFiles files = ShortcutFiles();
    for (const std::wstring* file : {&files.desktop, &files.startMenu, &files.uninstaller, &files.taskbar})
        if (!file->empty()) ::DeleteFileW(file->c_str());
    ::RemoveDirectoryW(m_programGroup.c_str());  // only when empty
}

std::wstring InstallE2ETest::MakePackage(const std::wstring& relativeFolder) {
    const std::wstring folder = m_scratch.Path() + L"\\" + relativeFolder;
    // EXPECT rather than ASSERT: the folder is returned even when copying failed, and the test
    // goes on with it.
    EXPECT_TRUE(MakeFolders(folder));
    EXPECT_TRUE(CopyFolderTree(PackageFolder(), folder)) << "could not copy the package to " << Narrow(folder);
    return folder;
}

std::wstring InstallE2ETest::ScratchPath(const std::wstring& relative) const {
    return m_scratch.Path() + L"\\" + relative;
}

std::wstring InstallE2ETest::UseDefaultFolder() {
    const std::wstring parent = kDefaultInstallPath;
    const std::wstring product = parent + L"\\" + kProductFolderName;
    // A leftover product folder (of a demo run, say) would mix old files in.
    RemoveTree(product);
    // The product folder is removed first. When the parent already existed, only the product
    // folder is handed to ForgetLater; otherwise the parent itself is, so only what the test
    // brought into being is handed over.
    ForgetLater(IsFolder(parent) ? product : parent);
    return parent;
}

void InstallE2ETest::EmbedManifestOfTestPackage(const std::wstring& package) {
    // A package the test put together itself carries the manifest a build
    // of its tree would embed; the build's own package stays as it is.
    if (!m_bKeepPackageManifest && !IsSamePath(package, PackageFolder()))
        ASSERT_TRUE(EmbedPayloadManifestOfPackage(package)) << "the test package's manifest could not be embedded";
}

void InstallE2ETest::StartInstaller(const std::wstring& package) {
    m_installerProgram = package + L"\\Install.exe";
    // The manifest is embedded into the package before the process is started.
    EmbedManifestOfTestPackage(package);
    ASSERT_TRUE(m_installer.Start(m_installerProgram)) << "CreateProcessW failed: " << ::GetLastError();
    // Matching by both the title and this process's ID keeps a window of any other installer
    // instance from being taken.
    m_window = FindMainWindow(kInstallerTitle, m_installer.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(m_window, nullptr) << "no window titled 安装程序 appeared";
}

void InstallE2ETest::LaunchInstaller(const std::wstring& package, const std::wstring& arguments) {
    // Unlike StartInstaller, this does not wait for a window and leaves m_window as it was.
    m_installerProgram = package + L"\\Install.exe";
    EmbedManifestOfTestPackage(package);
    ASSERT_TRUE(m_installer.StartWithArguments(m_installerProgram, arguments))
        << "CreateProcessW failed: " << ::GetLastError();
}

HWND InstallE2ETest::Element(const wchar_t* id) {
    // A missing element records a failure but still returns null. The caller's SetCheck, Click or
    // WaitFor then gets null and fails on its own assertion.
    const HWND element = FindElement(m_window, id);
    EXPECT_NE(element, nullptr) << "no element " << Narrow(id);
    return element;
}

void InstallE2ETest::InstallIntoAndWatch(CExpectedInstall& install) {
    // The two Now() readings bracket the click. ExpectTreeInstalled requires the install time
    // marker to lie between them, in seconds.
    install.clickedNoEarlier = Now();
    InstallInto(install.installPath);
    install.clickedNoLater = Now();
    ExpectProgressFollowedTheCopy(WatchProgress(install.productFolder + L"TavrinIP.exe", install.sourceFolder));
}

void InstallE2ETest::OpenCustomPage() {
    // The accept box is ticked first, because the custom-install button is awaited as enabled only
    // after that. Page 2 showing is the sign that the click took effect.
    ASSERT_TRUE(SetCheck(Element(L"ID_BtnCekAccept"), true));
    ASSERT_TRUE(WaitFor([&] { return IsEnabled(Element(L"ID_UserInstall")); }, kStateTimeoutMs));
    ASSERT_TRUE(Click(Element(L"ID_UserInstall")));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_ElePage2")); }, kStateTimeoutMs));
}

void InstallE2ETest::ClickQuickInstall() {
    // Same order as OpenCustomPage, but quick install goes straight to page 3, the progress page.
    ASSERT_TRUE(SetCheck(Element(L"ID_BtnCekAccept"), true));
    ASSERT_TRUE(WaitFor([&] { return IsEnabled(Element(L"ID_BtnQuickInstall")); }, kStateTimeoutMs));
    ASSERT_TRUE(Click(Element(L"ID_BtnQuickInstall")));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_ElePage3")); }, kStateTimeoutMs));
}

void InstallE2ETest::InstallInto(const std::wstring& folder) {
    const HWND edit = Element(L"ID_EditRoute");
    ASSERT_TRUE(SetText(edit, folder));
    // Reading the text back proves the edit took the whole path before the install is started.
    ASSERT_EQ(GetText(edit), folder);
    ASSERT_TRUE(Click(Element(L"ID_BtnQuick2")));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_ElePage3")); }, kStateTimeoutMs));
}

std::vector<CPercentReading> InstallE2ETest::WatchProgress(const std::wstring& productProgram,
                                                           const std::wstring& sourceFolder) {
    const std::vector<std::wstring> expected = ExpectedFiles(sourceFolder);
    // Keeps the trailing backslash: "C:\P\x.exe" becomes "C:\P\", so AllPresent can append names
    // directly.
    const std::wstring productFolder = productProgram.substr(0, productProgram.find_last_of(L'\\') + 1);
    const HWND percent = Element(L"ID_TextPercent");
    const HWND start = Element(L"ID_BtnTryRightnow");
    std::vector<CPercentReading> readings;
    const auto percentOf = [](const CPercentReading& reading) {
        return static_cast<int>(std::wcstol(reading.text.c_str(), nullptr, 10));
    };
    const auto read = [&] {
        CPercentReading reading;
        // Presence of the program file is sampled both before and after the WM_GETTEXT, and the
        // tick counts around it, so each percentage can be placed relative to when the file
        // appeared.
        reading.productPresentBefore = Exists(productProgram);
        reading.sentMs = ::GetTickCount64();
        reading.text = ReadShortText(percent);
        reading.answeredMs = ::GetTickCount64();
        reading.productPresentAfter = Exists(productProgram);
        // An empty text (no answer) is dropped, and so is a reading equal in text and both
        // presence flags to the last stored one. The list therefore holds only changes.
        if (reading.text.empty()) return;
        if (!readings.empty() && readings.back().text == reading.text &&
            readings.back().productPresentBefore == reading.productPresentBefore &&
            readings.back().productPresentAfter == reading.productPresentAfter)
            return;
        // The tree is looked at once the count has passed the copy's share.
        const bool past = percentOf(reading) > kCopySharePercent;
        // The full tree is checked only once, on the first reading above kCopySharePercent,
        // because listing every file is slow. Later readings past the share inherit that result.
        const bool firstPast = past && (readings.empty() || percentOf(readings.back()) <= kCopySharePercent);
        if (firstPast) {
            reading.productCompleteAfter = AllPresent(productFolder, expected);
        } else if (past) {
            reading.productCompleteAfter = readings.back().productCompleteAfter;
        }
        readings.push_back(reading);
    };
    // The loop has no sleep: each pass costs one window round trip and two file checks. It ends
    // when the start button shows or at the deadline.
    const ULONGLONG deadline = ::GetTickCount64() + kInstallTimeoutMs;
    // Reads as fast as the window answers: the count follows the install
    // from the click and reaches 100% only when it has ended.
    while (!IsVisible(start) && ::GetTickCount64() < deadline) read();
    EXPECT_TRUE(IsVisible(start)) << "the start button did not appear";
    // The hidden percentage keeps what the page last showed before the button.
    read();
    return readings;
}

void ExpectProgressFollowedTheCopy(const std::vector<CPercentReading>& readings, bool freshFolder) {
    int previous = 0;
    std::string seen;
    for (const CPercentReading& reading : readings)
        seen += " " + Narrow(reading.text) + (reading.productPresentBefore ? "p" : "") +
                (reading.productPresentAfter ? "a" : "") + (reading.productCompleteAfter ? "c" : "") + "@" +
                std::to_string(reading.sentMs % 100000) + "+" + std::to_string(reading.answeredMs - reading.sentMs);
    for (const CPercentReading& reading : readings) {
        const std::string text = Narrow(reading.text);
        // atoi reads the leading digits, so "42%" gives 42. The assertion stops at the first text
        // that is empty or lacks the percent sign.
        ASSERT_TRUE(!text.empty() && text.back() == '%') << "percentage text \"" << text << "\"";
        const int value = std::atoi(text.c_str());
        // The count must never go down; the first reading is compared with 0.
        EXPECT_GE(value, previous) << "the percentage went back to " << text << ":" << seen;
        EXPECT_LE(value, 100) << text;
        previous = value;
        // Beyond the copy's share the files are in place: placed before registration.
        if (value > kCopySharePercent) {
            EXPECT_TRUE(reading.productCompleteAfter) << "files still missing at " << text << ":" << seen;
        }
        // A fresh folder gets the product only once the copy is complete, so
        // a count beyond the copy's share before that ran ahead of the work.
        if (freshFolder && !reading.productPresentAfter) {
            EXPECT_LE(value, kCopySharePercent) << "the count ran ahead of the copy at " << text << ":" << seen;
        }
    }
    // An empty list would pass the loop vacuously, so it fails here.
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(Narrow(readings.back().text), "100%") << "the page did not end at 100%:" << seen;
    EXPECT_TRUE(readings.back().productCompleteAfter) << "files still missing at the end:" << seen;
}

void InstallE2ETest::ExpectTreeInstalled(const CExpectedInstall& install, bool fresh,
                                         const std::vector<std::wstring>& keptOemFiles) {
    const std::vector<std::wstring> expected = ExpectedFiles(install.sourceFolder);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(std::find(expected.begin(), expected.end(), L"TavrinIP.exe"), expected.end());
    const std::vector<std::wstring> installed = ListFiles(install.productFolder);
    // Only a fresh install must match the package list exactly; otherwise extra files in the
    // folder are tolerated. Dot-named entries are never allowed.
    if (fresh) {
        EXPECT_EQ(installed, expected);
    }
    for (const std::wstring& file : installed)
        EXPECT_FALSE(HasDotComponent(file)) << "dot-named entry installed: " << Narrow(file);
    EXPECT_FALSE(Exists(install.productFolder + L".cache"));
    for (const std::wstring& file : expected) {
        // Files in keptOemFiles are exempt from the content comparison, since the folder's own
        // copy of them is expected to stay.
        if (std::find(keptOemFiles.begin(), keptOemFiles.end(), file) != keptOemFiles.end()) continue;
        EXPECT_EQ(ReadFileBytes(install.productFolder + file),
                  ReadFileBytes(install.sourceFolder + L"\\" + file))
            << Narrow(file) << " differs from the package";
    }
    bool ok = false;
    const std::int64_t time = ReadInstallTimeMarker(install.productFolder + L"InstallTime.txt", &ok);
    // The marker must be well formed before its time is compared with the bracket taken around the
    // click.
    ASSERT_TRUE(ok) << "InstallTime.txt: \"" << ReadFileBytes(install.productFolder + L"InstallTime.txt")
                    << "\"";
    EXPECT_GE(time, install.clickedNoEarlier);
    EXPECT_LE(time, install.clickedNoLater);
}

void InstallE2ETest::ExpectRegistered(const CExpectedInstall& install) {
    const std::wstring program = install.productFolder + L"TavrinIP.exe";
    // DisplayVersion and Publisher come from the installer's version resource. The empty check
    // matters because a failed read also leaves value empty, and two empty strings would compare
    // equal.
    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"UninstallString", L"\"" + install.productFolder + L"UnInstall.exe\""},
        {L"QuietUninstallString", L"\"" + install.productFolder + L"UnInstall.exe\" /S"},
        {L"DisplayName", L"TavrinIP"},
        {L"DisplayIcon", program},
        {L"InstallLocation", install.productFolder},
        {L"DisplayVersion", VersionResourceText(m_installerProgram, L"ProductVersion")},
        {L"Publisher", VersionResourceText(m_installerProgram, L"CompanyName")},
    };
    for (const auto& expected : strings) {
        std::wstring value;
        EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, expected.name, value))
            << Narrow(expected.name);
        EXPECT_FALSE(expected.value.empty()) << Narrow(expected.name);
        EXPECT_EQ(value, expected.value) << Narrow(expected.name);
    }
    bool ok = false;
    const std::int64_t time = ReadInstallTimeMarker(install.productFolder + L"InstallTime.txt", &ok);
    std::wstring date;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"InstallDate", date));
    // InstallDate must be the local date of the marker's time, so the file and the registry agree.
    EXPECT_EQ(date, LocalDate(time));

    std::uint64_t bytes = 0;
    // EstimatedSize is in KiB rounded up over the expected files that exist in the product folder:
    // 1025 bytes give 2, and a missing file adds nothing.
    for (const std::wstring& file : ExpectedFiles(install.sourceFolder)) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (::GetFileAttributesExW((install.productFolder + file).c_str(), GetFileExInfoStandard, &data))
            bytes += (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    const struct {
        const wchar_t* name;
        DWORD value;
    } dwords[] = {
        {L"EstimatedSize", static_cast<DWORD>((bytes + 1023) / 1024)},
        {L"NoModify", 1},
        {L"NoRepair", 1},
    };
    for (const auto& expected : dwords) {
        // Starts from 0xFFFFFFFF, not 0, so a read that writes nothing does not look like a stored
        // 0.
        DWORD value = 0xFFFFFFFF;
        EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKeyPath, expected.name, value))
            << Narrow(expected.name);
        EXPECT_EQ(value, expected.value) << Narrow(expected.name);
    }
    // The stored place is the chosen parent folder, not the product folder beneath it.
    EXPECT_EQ(StoredInstallPlace(), install.installPath);
}

void InstallE2ETest::ExpectShortcuts(const CExpectedInstall& install, bool afterLaunch) {
    const CShortcutFiles files = ShortcutFiles();
    const std::wstring program = install.productFolder + L"TavrinIP.exe";
    const std::wstring uninstaller = install.productFolder + L"UnInstall.exe";
    const struct {
        const std::wstring* file;
        const std::wstring* target;
        WORD hotkey;
    } links[] = {
        {&files.desktop, &program, static_cast<WORD>(afterLaunch ? 0 : kShortcutHotkey)},
        {&files.startMenu, &program, kShortcutHotkey},
        {&files.uninstaller, &uninstaller, kShortcutHotkey},
        {&files.taskbar, &program, kShortcutHotkey},
    };
    for (const auto& link : links) {
        CShortcutInfo info;
        // Stops at the first shortcut that cannot be read, since its fields would be meaningless.
        ASSERT_TRUE(ReadShortcut(*link.file, info)) << "cannot load " << Narrow(*link.file);
        EXPECT_EQ(Lower(info.target), Lower(*link.target)) << Narrow(*link.file);
        EXPECT_EQ(Lower(WithoutTrailingBackslash(info.workingFolder)),
                  Lower(WithoutTrailingBackslash(install.productFolder)))
            << Narrow(*link.file);
        EXPECT_EQ(info.hotkey, link.hotkey) << Narrow(*link.file);
        EXPECT_TRUE(info.arguments.empty()) << Narrow(*link.file);
    }
}

// Counts the .lnk files on the desktop whose target matches, ignoring case. An unreadable shortcut
// is not counted, and 0 comes back when there is no .lnk at all.
int InstallE2ETest::DesktopLinksTo(const std::wstring& target) {
    int count = 0;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((m_desktop + L"\\*.lnk").c_str(), &entry));
    if (!find) return 0;
    do {
        CShortcutInfo info;
        if (ReadShortcut(m_desktop + L"\\" + entry.cFileName, info) &&
            Lower(info.target) == Lower(target))
            ++count;
    } while (::FindNextFileW(find.get(), &entry));
    return count;
}

void InstallE2ETest::ExpectNothingRegistered() {
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_EQ(StoredInstallPlace(), L"");
    const CShortcutFiles files = ShortcutFiles();
    // Each shortcut path ShortcutFiles resolves must be absent.
    for (const std::wstring* file : {&files.desktop, &files.startMenu, &files.uninstaller, &files.taskbar})
        EXPECT_FALSE(Exists(*file)) << Narrow(*file);
}

std::vector<std::vector<std::wstring>> InstallE2ETest::LaunchRecords() const {
    return ReadLaunchRecords(m_launchLog);
}

std::vector<CRecordedRequest> InstallE2ETest::ClientLogs() {
    std::vector<CRecordedRequest> logs;
    // Keeps only the report requests, in the order the session recorded them.
    for (const CRecordedRequest& record : m_session->Records())
        if (IsReport(record)) logs.push_back(record);
    return logs;
}

void InstallE2ETest::ExpectReports(const std::vector<CRecordedRequest>& logs, size_t count) {
    // The count is checked first. Then every report must be a POST whose body is exactly
    // "client_num=<MAC text>&type=1" and whose signature the session judged "valid".
    const std::string body = "client_num=" + MacText() + "&type=1";
    EXPECT_EQ(logs.size(), count);
    for (const CRecordedRequest& log : logs) {
        EXPECT_EQ(log.method, "POST");
        EXPECT_EQ(log.body, body) << log.url;
        EXPECT_EQ(log.signature, "valid") << log.url;
    }
}

std::string InstallE2ETest::MacText() {
    char text[kMacTextBufferBytes] = {};
    std::wstring wide;
    GetMacText(text, wide);
    // The last byte is forced to zero, so building the string stops inside the buffer even if
    // GetMacText filled it without a terminator.
    text[sizeof(text) - 1] = '\0';
    return text;
}

// Seconds since the epoch, on the same scale as the InstallTime.txt marker they are compared with.
std::int64_t InstallE2ETest::Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace installe2e
