// UnInstall.exe /S end to end, on a product installed by the real installer:
// the removal runs without any window of its own, as the wizard's removal
// does, and its exit code tells the outcome.
#include "tests/e2e/UninstallE2ETestSupport.h"

#include "system/ProductFacts.h"
#include "system/SetupExitCode.h"
#include "tests/support/ExitCodes.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <regex>

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

constexpr DWORD kRunTimeoutMs = 90000;

class SilentRemovalE2ETest : public CInstalledProductE2ETest {
protected:
    // Runs the installed UnInstall.exe with `arguments` to its end, listing
    // its windows all along.
    DWORD RunUninstaller(const std::wstring& arguments, std::vector<CSeenWindow>& windows) {
        EXPECT_TRUE(m_uninstaller.StartWithArguments(m_product + L"\\UnInstall.exe", arguments));
        m_uninstallerIds.push_back(m_uninstaller.ProcessId());
        bool ended = false;
        DWORD code = 0xFFFFFFFF;
        windows = WatchWindowsUntilExit(m_uninstaller, kRunTimeoutMs, &ended, &code);
        EXPECT_TRUE(ended) << "UnInstall.exe " << Narrow(arguments) << " did not end";
        return code;
    }

};

TEST_F(SilentRemovalE2ETest, SlashSRemovesTheProductWithoutAWindowAndTheBatchTakesTheFolder) {
    StartProductInstance(m_product);
    if (HasFatalFailure()) return;
    const int scriptRuns = CleanupScriptRuns(m_product);
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));

    std::vector<CSeenWindow> windows;
    EXPECT_EQ(RunUninstaller(L"/S", windows), ProcessExitCode(SetupExitCode::Success));
    EXPECT_TRUE(windows.empty()) << "windows of the silent uninstaller:" << DescribeWindows(windows);

    // As the wizard's removal: the product stopped, its own script run, the
    // records and shortcuts gone, then the folder with the clean-up batch.
    for (auto& instance : m_products) EXPECT_TRUE(instance->WaitForExit(10000, nullptr)) << "the product still runs";
    EXPECT_TRUE(WaitFor([&] { return CleanupScriptRuns(m_product) == scriptRuns + 1; }, 20000, 100))
        << "the product's Uninstall.bat did not run";
    for (const CShortcutName& shortcut : kRemovedShortcutNames)
        EXPECT_FALSE(Exists(ShortcutPath(shortcut.folderId, shortcut.name))) << shortcut.folderId;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
    WaitForCleanup(m_product);
    EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kCleanupTimeoutMs)) << "the clean-up batch still runs";
    EXPECT_FALSE(Exists(m_product)) << "the product folder is left";

    // The one report of the shortest interactive path, and no reason.
    const std::vector<CRecordedRequest> reports = ReportsOfType("3");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].signature, "valid");
    EXPECT_EQ(reports[0].host, kApiHost);
    const std::string clientNum = FormField(reports[0].body, "client_num");
    EXPECT_EQ(reports[0].body, "client_num=" + clientNum + "&type=3");
    // Every report of the session (the installer's type 1 ones included)
    // holds the machine and its type only.
    for (const CRecordedRequest& record : Session().Records()) {
        if (!record.IsApiCall("api/client/client_log")) continue;
        const std::string type = FormField(record.body, "type");
        EXPECT_TRUE(type == "1" || type == "3") << record.body;
        EXPECT_EQ(record.body, "client_num=" + FormField(record.body, "client_num") + "&type=" + type);
    }
}

TEST_F(SilentRemovalE2ETest, ABadSwitchEndsWith87AndRemovesNothing) {
    const std::vector<std::wstring> installed = ListTree(m_installPath, true);
    for (const wchar_t* arguments : {L"/S /P", L"/S /D=C:\\x", L"/S /X"}) {
        SCOPED_TRACE(Narrow(arguments));
        std::vector<CSeenWindow> windows;
        EXPECT_EQ(RunUninstaller(arguments, windows), ProcessExitCode(SetupExitCode::BadCommandLine));
        EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
        EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kRunTimeoutMs));
    }
    EXPECT_EQ(ListTree(m_installPath, true), installed);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_TRUE(ReportsOfType("3").empty()) << "a report from a run that did nothing";
}

TEST_F(SilentRemovalE2ETest, ACopyRunFromAForeignFolderEndsWith1603AndDeletesNothing) {
    // The uninstaller copied to a folder of the user's: not the product's.
    const std::wstring downloads = Scratch() + L"\\Downloads";
    ASSERT_TRUE(MakeFolders(downloads));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\mine.txt", "mine"));
    for (const wchar_t* file : {L"UnInstall.exe", L"XCGUI.dll"})
        ASSERT_TRUE(::CopyFileW((m_product + L"\\" + file).c_str(), (downloads + L"\\" + file).c_str(), TRUE));
    const std::vector<std::wstring> userEntries = ListTree(downloads, true);
    const std::vector<std::wstring> installed = ListTree(m_installPath, true);

    ASSERT_TRUE(m_uninstaller.StartWithArguments(downloads + L"\\UnInstall.exe", L"/S"));
    m_uninstallerIds.push_back(m_uninstaller.ProcessId());
    bool ended = false;
    DWORD code = 0xFFFFFFFF;
    const std::vector<CSeenWindow> windows = WatchWindowsUntilExit(m_uninstaller, kRunTimeoutMs, &ended, &code);
    ASSERT_TRUE(ended);
    EXPECT_EQ(code, ProcessExitCode(SetupExitCode::FatalError));
    EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
    EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kRunTimeoutMs));
    EXPECT_EQ(ListTree(downloads, true), userEntries);
    EXPECT_EQ(ReadFileBytes(downloads + L"\\mine.txt"), "mine");
    EXPECT_EQ(ListTree(m_installPath, true), installed);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
}

}  // namespace
