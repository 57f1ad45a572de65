// Shared pieces of the uninstaller's end-to-end tests (see the header).
#include "tests/e2e/UninstallE2ETestSupport.h"

#include "tests/support/PayloadManifestFiles.h"

#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"
#include "tests/support/PackageFolder.h"
#include "uninstaller/ProductFolder.h"
#include "uninstaller/ProductRemoval.h"

#include <shlobj.h>

#include <algorithm>
#include <functional>

using namespace automation;
using namespace testsupport;

namespace uninstalle2e {

namespace {

constexpr wchar_t kUrlKey[] = L"Software\\tavrin";
// The stand-in product closes itself after this long: nothing a test starts
// outlives it for long even if the test is killed.
constexpr wchar_t kProductLifetimeMs[] = L"120000";

// Creates `folder` and its missing parents; returns the topmost folder it
// created (empty when it existed already or could not be made).
std::wstring MakeFolderChain(const std::wstring& folder) {
    // missing collects the absent folders deepest first: for C:\a\b\c where only C:\a exists, it
    // becomes {C:\a\b\c, C:\a\b} and the walk stops at C:\a.
    std::vector<std::wstring> missing;
    std::wstring current = folder;
    while (!current.empty() && !Exists(current)) {
        missing.push_back(current);
        const size_t slash = current.find_last_of(L'\\');
        // With no backslash left the walk ends, and the last entry is a bare name that
        // CreateDirectoryW resolves against the working folder.
        if (slash == std::wstring::npos) break;
        current = current.substr(0, slash);
    }
    // Parents are made before children, walking missing backwards, because CreateDirectoryW makes
    // only the last part of a path. The first failure returns empty, so a chain left half made is
    // never handed back for removal.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!::CreateDirectoryW(it->c_str(), nullptr)) return std::wstring();
    }
    // missing.back() is the topmost folder made (C:\a\b in the example); TearDown removes it with
    // everything below.
    return missing.empty() ? std::wstring() : missing.back();
}

}  // namespace

std::wstring ShortcutPath(int folderId, const std::wstring& name) {
    std::wstring path;
    // An unresolved shell folder gives an empty path, which SetUp treats as a fatal failure.
    return ResolveShortcutFile(folderId, name, path) ? path : std::wstring();
}

int CleanupScriptRuns(const std::wstring& productFolder) {
    const std::string log = ReadFileBytes(TempFolder() + L"\\TavrinIP-uninstall-bat.log");
    // Each wide character is narrowed on its own, so only a folder name in ASCII can match the
    // log's bytes.
    const std::string folder(productFolder.begin(), productFolder.end());
    int runs = 0;
    for (size_t at = log.find(folder + "\\ "); at != std::string::npos; at = log.find(folder + "\\ ", at + 1)) ++runs;
    return runs;
}

std::string FormField(const std::string& body, const std::string& name) {
    size_t start = 0;
    // The <= lets the last pair, and an empty body, be examined. For "a=1&b=2" with name "b", the
    // first pair "a=1" fails, start becomes 4, and "b=2" yields "2"; an empty body gives one empty
    // pair, then start is 1 and the loop ends.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        // The '=' is part of the compared prefix, so "type" does not match "types=x". Only the
        // first matching pair counts, and its value stays undecoded.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return std::string();
}

// ---- CUninstallE2ETest ----

void CUninstallE2ETest::SetUp() {
    // The scratch folder comes first: later steps, such as the launch log path, are built on
    // Scratch().
    m_scratch = std::make_unique<CScratchFolder>(L"tavrin uninstall e2e");
    ASSERT_TRUE(Exists(Scratch())) << "no scratch folder";

    // The backups are taken before the keys are deleted, so TearDown's Restore puts back what the
    // machine had before the test.
    m_savedKeys.push_back(std::make_unique<CRegistryKeyBackup>(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    m_savedKeys.push_back(std::make_unique<CRegistryKeyBackup>(HKEY_CURRENT_USER, kInstallPlaceKey));
    m_storedUrl = std::make_unique<CStoredUrlScope>();
    // Each test starts from a machine without the product's records.
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kInstallPlaceKey);

    // The pin shortcut joins the removed list so it is saved too. An existing file is read, then
    // deleted, so the install starts without it.
    std::vector<CShortcutName> shortcuts(std::begin(kRemovedShortcutNames), std::end(kRemovedShortcutNames));
    shortcuts.push_back(kTaskbarPinShortcut);
    for (const CShortcutName& shortcut : shortcuts) {
        CSavedFile saved;
        saved.path = ShortcutPath(shortcut.folderId, shortcut.name);
        ASSERT_FALSE(saved.path.empty()) << "shell folder " << shortcut.folderId << " cannot be resolved";
        saved.existed = Exists(saved.path);
        if (saved.existed) {
            saved.bytes = ReadFileBytes(saved.path);
            ::DeleteFileW(saved.path.c_str());
        }
        m_savedShortcuts.push_back(std::move(saved));
    }
    // The program group is the folder of its shortcut, cut at the last backslash. Whether it
    // existed decides whether TearDown removes it.
    const std::wstring groupShortcut = ShortcutPath(23, L"TavrinIP");
    m_programGroup = groupShortcut.substr(0, groupShortcut.find_last_of(L'\\'));
    m_programGroupExisted = Exists(m_programGroup);
    // The installer puts its pin shortcut only into an existing pin folder;
    // Wine's prefix has none.
    const std::wstring pinShortcut = ShortcutPath(kTaskbarPinShortcut.folderId, kTaskbarPinShortcut.name);
    // The pin folder is found the same way; what MakeFolderChain created is all that TearDown
    // removes.
    m_pinFolder = pinShortcut.substr(0, pinShortcut.find_last_of(L'\\'));
    m_pinFolderCreatedFrom = MakeFolderChain(m_pinFolder);
    ASSERT_TRUE(Exists(m_pinFolder)) << "the taskbar pin folder could not be made";

    // Every program the test starts inherits the stand-in as its proxy.
    m_environment.push_back(std::make_unique<CScopedEnvironment>(L"http_proxy", nullptr));
    std::string error;
    // Both config hosts hand out the same API address, and the API host answers in JSON, so a
    // program reaches kApiHost whichever config host it asks.
    CStandinScenario scenario;
    scenario.Host(kStandinPrimaryConfigHost, standin::Config(kApiAddressText))
        .Host(kStandinFallbackConfigHost, standin::Config(kApiAddressText))
        .Host(kApiHost, standin::JsonAnswer());
    m_session = CStandinSession::Open(scenario, error);
    ASSERT_NE(m_session, nullptr) << "stand-in: " << error;
    // The http_proxy scope was pushed before this, so TearDown's newest-first unwinding brings
    // back the value from before the test.
    m_session->UseAsProxy();
    // Started programs inherit these variables; StartProductInstance reads the same launch log
    // path.
    m_environment.push_back(std::make_unique<CScopedEnvironment>(L"TAVRIN_PRODUCT_LIFETIME_MS", kProductLifetimeMs));
    m_environment.push_back(
        std::make_unique<CScopedEnvironment>(L"TAVRIN_PRODUCT_LAUNCH_LOG", Scratch() + L"\\product-launch.log"));
}

std::vector<std::wstring> CUninstallE2ETest::CleanupBatchesOf(DWORD uninstallerId) {
    // The batch of a removal lives in a folder of its own in the Windows temp
    // folder, named after the uninstaller's process id; the batch removes
    // the folder when it is done.
    wchar_t windows[MAX_PATH] = {};
    // A return of 0 means failure and MAX_PATH or more means the buffer was too small. Either
    // gives an empty list, which callers take as no batch left.
    const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    std::vector<std::wstring> batches;
    if (length == 0 || length >= MAX_PATH) return batches;
    const std::wstring root = std::wstring(windows, length) + L"\\Temp";
    // For uninstaller id 4242 this matches ...\Temp\TavrinIP-cleanup-4242-* and any suffix.
    const std::wstring pattern = root + L"\\TavrinIP-cleanup-" + std::to_wstring(uninstallerId) + L"-*";
    WIN32_FIND_DATAW found{};
    CUniqueFindHandle find(::FindFirstFileW(pattern.c_str(), &found));
    if (!find) return batches;
    do {
        batches.push_back(root + L"\\" + found.cFileName);
    } while (::FindNextFileW(find.get(), &found));
    return batches;
}

void CUninstallE2ETest::WaitForCleanupBatches() {
    // A batch deletes itself last: once gone, nothing of it runs any more.
    bool waited = false;
    // Every uninstaller started is checked, and ids with no batch left are passed without waiting.
    for (DWORD id : m_uninstallerIds) {
        if (CleanupBatchesOf(id).empty()) continue;
        waited = true;
        const bool finished = WaitFor([&] { return CleanupBatchesOf(id).empty(); }, kCleanupTimeoutMs, 200);
        EXPECT_TRUE(finished) << "a clean-up batch is still there after a minute";
    }
    // Its interpreter ends right after the last line; it is the last
    // uninstaller's child, in that program's job.
    if (waited) m_uninstaller.WaitForAllEnded(kCleanupTimeoutMs);
}

void CUninstallE2ETest::SayGoodbye() {
    GoToPageThree();
    // GoToPageThree's ASSERTs return only from that helper, so this check is what stops the click
    // after a failure there.
    if (::testing::Test::HasFatalFailure()) return;
    // Posted: the removal runs inside the click's handler.
    ASSERT_TRUE(Click(Element(L"ID_BtnSayGoodbye"), false));
    DWORD code = 1;
    ASSERT_TRUE(WaitForUninstallerExit(60000, &code)) << "the uninstaller did not end after the removal";
    EXPECT_EQ(code, 0u);
}

void CUninstallE2ETest::WaitForCleanup(const std::wstring& productFolder) {
    EXPECT_TRUE(WaitUntilGone(productFolder + L"\\UnInstall.exe", kCleanupTimeoutMs))
        << "the clean-up batch did not delete UnInstall.exe";
    // With no uninstaller started, id 0 is used and the pattern looks for batches of process 0.
    const DWORD id = m_uninstallerIds.empty() ? 0 : m_uninstallerIds.back();
    EXPECT_TRUE(WaitFor([&] { return CleanupBatchesOf(id).empty(); }, kCleanupTimeoutMs, 200))
        << "the clean-up batch did not delete itself";
}

void CInstalledProductE2ETest::SetUp() {
    CUninstallE2ETest::SetUp();
    // After a fatal failure in the base SetUp, no install is tried.
    if (HasFatalFailure()) return;
    m_installPath = Scratch() + L"\\Programs\\TavrinIP";
    m_product = InstallProduct(m_installPath);
    ASSERT_FALSE(m_product.empty());
}

void CUninstallE2ETest::TearDown() {
    CComScope com;
    // The uninstaller is stopped and its batches are waited for before records and files are put
    // back, so nothing of a removal still acts on what TearDown restores.
    if (m_uninstaller.IsRunning()) m_uninstaller.Terminate();
    WaitForCleanupBatches();
    StopProductProcesses();
    for (auto& product : m_products) {
        if (product->IsRunning()) product->Terminate();
    }
    m_products.clear();

    for (const auto& key : m_savedKeys) EXPECT_TRUE(key->Restore()) << "could not restore a registry key";
    m_savedKeys.clear();
    m_storedUrl.reset();
    for (const CSavedFile& saved : m_savedShortcuts) {
        ::DeleteFileW(saved.path.c_str());
        if (saved.existed) WriteFileBytes(saved.path, saved.bytes);
    }
    m_savedShortcuts.clear();
    // The empty check keeps RemoveTree from being handed an empty path when the group shortcut
    // could not be resolved.
    if (!m_programGroupExisted && !m_programGroup.empty()) RemoveTree(m_programGroup);
    if (!m_pinFolderCreatedFrom.empty()) RemoveTree(m_pinFolderCreatedFrom);

    m_session.reset();
    // Newest first: the proxy's original value is the first one saved.
    while (!m_environment.empty()) m_environment.pop_back();
    // Links in the scratch tree are removed as links, never followed.
    m_scratch.reset();
}

std::wstring CUninstallE2ETest::InstallProduct(const std::wstring& installPath) {
    const std::wstring package = PackageFolder();
    EXPECT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
    const std::wstring packageCopy = Scratch() + L"\\package";
    // A copy already present in this scratch folder is reused, together with anything the test
    // added to it.
    if (!Exists(packageCopy)) {
        EXPECT_TRUE(CopyFolderTree(package, packageCopy)) << "the package could not be copied";
    }

    // The copy may hold what the test added to its product tree: its
    // Install.exe carries the manifest a build of that tree would embed.
    EXPECT_TRUE(EmbedPayloadManifestOfPackage(packageCopy)) << "the package's manifest could not be embedded";
    CStartedProgram installer;
    EXPECT_TRUE(installer.Start(packageCopy + L"\\Install.exe")) << "CreateProcessW failed: " << ::GetLastError();
    const HWND window = FindMainWindow(kInstallerTitle, installer.ProcessId(), kWindowTimeoutMs);
    EXPECT_NE(window, nullptr) << "no installer window";
    // Without a window it returns empty at once, which CInstalledProductE2ETest::SetUp turns into
    // a fatal failure.
    if (window == nullptr) return std::wstring();
    // Each call looks the element up again, since the wizard changes its page between steps.
    auto element = [&](const wchar_t* id) { return FindElement(window, id); };

    EXPECT_TRUE(SetCheck(element(L"ID_BtnCekAccept"), true));
    EXPECT_TRUE(WaitFor([&] { return IsEnabled(element(L"ID_UserInstall")); }, 5000));
    EXPECT_TRUE(Click(element(L"ID_UserInstall")));
    EXPECT_TRUE(WaitFor([&] { return IsVisible(element(L"ID_EditRoute")); }, 5000));
    EXPECT_TRUE(SetText(element(L"ID_EditRoute"), installPath));
    EXPECT_TRUE(Click(element(L"ID_BtnQuick2")));
    // finished alone decides the return value; the file checks below only add failures.
    const bool finished = WaitFor([&] { return IsVisible(element(L"ID_BtnTryRightnow")); }, kInstallTimeoutMs, 100);
    EXPECT_TRUE(finished) << "the installer did not reach its last page";
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 0;
    EXPECT_TRUE(installer.WaitForExit(20000, &code)) << "the installer did not end";
    // Installed, then closed without the start button: a success.
    EXPECT_EQ(code, 0u);

    const std::wstring product = installPath + L"\\Ventaro";
    EXPECT_TRUE(Exists(product + L"\\TavrinIP.exe")) << "the installer did not install the product";
    EXPECT_TRUE(Exists(product + L"\\UnInstall.exe")) << "the installer did not install the uninstaller";
    return finished ? product : std::wstring();
}

void CUninstallE2ETest::StartProductInstance(const std::wstring& productFolder) {
    auto product = std::make_unique<CStartedProgram>();
    ASSERT_TRUE(product->Start(productFolder + L"\\TavrinIP.exe")) << "CreateProcessW failed: " << ::GetLastError();
    // It logs its start first thing: then it runs from the installed file.
    const std::string pidField = "\t" + std::to_string(product->ProcessId()) + "\t";
    const std::wstring log = Scratch() + L"\\product-launch.log";
    EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(log).find(pidField) != std::string::npos; }, kWindowTimeoutMs, 50))
        << "the stand-in product did not start";
    ASSERT_TRUE(product->IsRunning());
    m_products.push_back(std::move(product));
}

void CUninstallE2ETest::StartUninstaller(const std::wstring& uninstaller, const std::wstring& workingFolder) {
    ASSERT_TRUE(m_uninstaller.Start(uninstaller, workingFolder)) << "CreateProcessW failed: " << ::GetLastError();
    // The id is kept before the window wait, so the clean-up waits in TearDown still cover an
    // uninstaller whose window never showed.
    m_uninstallerIds.push_back(m_uninstaller.ProcessId());
    m_window = FindMainWindow(kUninstallerTitle, m_uninstaller.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(m_window, nullptr) << "no uninstaller window";
}

HWND CUninstallE2ETest::Element(const wchar_t* id) { return FindElement(m_window, id); }

void CUninstallE2ETest::GoToPageThree() {
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveup")));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_EleUninstallPage3")); }, 20000, 20))
        << "page 3 did not show";
}

bool CUninstallE2ETest::WaitForUninstallerExit(DWORD timeoutMs, DWORD* code) {
    DWORD exitCode = 0;
    if (!m_uninstaller.WaitForExit(timeoutMs, &exitCode)) return false;
    // *code is written only when the process ended in time; on a timeout the caller's value is
    // left as it was.
    if (code) *code = exitCode;
    return true;
}

std::vector<CRecordedRequest> CUninstallE2ETest::ReportsOfType(const std::string& type) {
    std::vector<CRecordedRequest> reports;
    for (const CRecordedRequest& record : m_session->Records()) {
        // Only client log calls whose undecoded "type" field equals type are kept, in the order
        // the session recorded them.
        if (record.IsApiCall("api/client/client_log") && FormField(record.body, "type") == type) {
            reports.push_back(record);
        }
    }
    return reports;
}

}  // namespace uninstalle2e
