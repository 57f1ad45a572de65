// Shared pieces of the uninstaller's end-to-end tests: a product installed by
// the real Install.exe (driven through its window from a scratch copy of the
// package), the records and shortcuts that such an install touches saved and
// put back, the stand-in service as the programs' proxy, and waits for the
// uninstaller, its clean-up batch and the stand-in product.
#pragma once

#include "tests/support/Automation.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StandinSession.h"
#include "tests/support/StoredUrlScope.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace uninstalle2e {

inline constexpr wchar_t kInstallerTitle[] = L"安装程序";
inline constexpr wchar_t kUninstallerTitle[] = L"卸载程序";
inline constexpr DWORD kWindowTimeoutMs = 20000;
// The install runs on a 60 ms timer: about 7 s, far more under load.
inline constexpr DWORD kInstallTimeoutMs = 90000;
// The clean-up batch waits about 4 s before it deletes anything.
inline constexpr DWORD kCleanupTimeoutMs = 60000;

// The service addresses the stand-in hands out to the programs.
inline constexpr char kApiHost[] = "api1.tavrinip.example";
inline constexpr char kApiAddressText[] = "http://api1.tavrinip.example";
// The same as a stored service address: a base the API paths are appended to.
inline constexpr wchar_t kStoredApiAddress[] = L"http://api1.tavrinip.example/";

// The file the installer makes for the shortcut `name` in shell folder
// `folderId` (same rules as the programs); empty when it cannot be resolved.
std::wstring ShortcutPath(int folderId, const std::wstring& name);

// The product's shortcuts by shell folder id and name.
struct CShortcutName {
    int folderId;
    const wchar_t* name;
};
// What the uninstaller deletes: desktop, Start menu, the two in the program
// group. The installer makes all but the Start-menu one.
inline constexpr CShortcutName kRemovedShortcutNames[] = {
    {16, L"TavrinIP"}, {11, L"TavrinIP"}, {23, L"TavrinIP"}, {23, L"卸载TavrinIP"}};
inline constexpr CShortcutName kInstalledShortcutNames[] = {
    {16, L"TavrinIP"}, {23, L"TavrinIP"}, {23, L"卸载TavrinIP"}, {26, L"TavrinIP"}};
// The taskbar pin shortcut, made by the installer and left by the removal.
inline constexpr CShortcutName kTaskbarPinShortcut = {26, L"TavrinIP"};

// How many times the stand-in product's "Uninstall.bat" recorded a run in
// `productFolder` (its log in the temp folder; ASCII folder names only).
int CleanupScriptRuns(const std::wstring& productFolder);

// Body field of a form-encoded request body ("a=1&b=2"), undecoded; empty
// when missing.
std::string FormField(const std::string& body, const std::string& name);

// Base of the end-to-end tests of the uninstaller. SetUp saves and clears
// what an install and a removal touch (the uninstall entry, "Software\KRVX", the stored
// service address, the five shortcut files, the program group and the taskbar
// pin folder), makes the taskbar pin folder so that the installer's pin
// shortcut has a place, and opens a stand-in session that every started
// program uses as its proxy. TearDown stops what is still running, waits for
// the clean-up batch, and puts everything back.
class CUninstallE2ETest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Scratch folder of this test (removed in TearDown).
    const std::wstring& Scratch() const { return m_scratch->Path(); }

    // Runs the real installer from a fresh copy of the package: agreement,
    // custom install into `installPath`, the second install button, wait for
    // the last page, then closes the installer without starting the product.
    // Fails the test (fatal) when any step does not happen. Returns the
    // product folder (installPath + "\Ventaro").
    std::wstring InstallProduct(const std::wstring& installPath);

    // Starts the stand-in product from the installed folder (it records its
    // start in the scratch folder and ends by itself after two minutes).
    void StartProductInstance(const std::wstring& productFolder);

    // Starts `uninstaller` (working folder: its own unless given) and waits
    // for its window. Fatal failure when no window appears.
    void StartUninstaller(const std::wstring& uninstaller, const std::wstring& workingFolder = L"");

    HWND Element(const wchar_t* id);
    // Giveup, then waits for page 3.
    void GoToPageThree();
    // Waits for the uninstaller to end; true when it did (exit code in *code).
    bool WaitForUninstallerExit(DWORD timeoutMs, DWORD* code = nullptr);

    // Page 3, then "ID_BtnSayGoodbye"; waits for the uninstaller to end
    // (exit code 0).
    void SayGoodbye();
    // Waits until the clean-up batch of the last uninstaller has deleted
    // `productFolder`\UnInstall.exe and itself.
    void WaitForCleanup(const std::wstring& productFolder);
    // The folders of the clean-up batches of this uninstaller process that
    // still exist (each batch removes its folder as its last act).
    std::vector<std::wstring> CleanupBatchesOf(DWORD uninstallerId);

    // Requests the stand-in received for the client log with "type" = `type`.
    std::vector<CRecordedRequest> ReportsOfType(const std::string& type);

    CStandinSession& Session() { return *m_session; }

    std::unique_ptr<testsupport::CScratchFolder> m_scratch;
    std::unique_ptr<CStandinSession> m_session;
    std::unique_ptr<CStoredUrlScope> m_storedUrl;
    automation::CStartedProgram m_uninstaller;
    HWND m_window = nullptr;
    std::vector<std::unique_ptr<automation::CStartedProgram>> m_products;
    std::vector<DWORD> m_uninstallerIds;  // every uninstaller started, in order

private:
    struct CSavedFile {
        std::wstring path;
        bool existed = false;
        std::string bytes;
    };
    void WaitForCleanupBatches();

    std::vector<CSavedFile> m_savedShortcuts;
    std::vector<std::unique_ptr<testsupport::CRegistryKeyBackup>> m_savedKeys;
    std::wstring m_programGroup;
    bool m_programGroupExisted = false;
    std::wstring m_pinFolder;
    std::wstring m_pinFolderCreatedFrom;  // topmost folder SetUp created for it, or empty
    std::vector<std::unique_ptr<testsupport::CScopedEnvironment>> m_environment;
};

// Base of the tests that start from a product the real installer put into
// Scratch()\Programs\TavrinIP; SetUp fails (fatal) when the install does.
class CInstalledProductE2ETest : public CUninstallE2ETest {
protected:
    void SetUp() override;

    std::wstring m_installPath;  // what the installer was given
    std::wstring m_product;      // its product folder (m_installPath + "\Ventaro")
};

}  // namespace uninstalle2e
