// "ID_BtnGiveChance" end to end: the questionnaire address goes to the
// shell's http handler, maximised, the window closes, and nothing of the
// installed product is touched. The prefix's http handler is replaced by a
// recorder for the test (Wine's shell reads it from HKEY_LOCAL_MACHINE
// "Software\Classes", the merged HKEY_CLASSES_ROOT view of Windows is not
// used), so no address is ever fetched.
#include "tests/e2e/UninstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "system/UniqueHandle.h"
#include "tests/support/TestText.h"
#include "uninstaller/ProductFolder.h"
#include "uninstaller/Questionnaire.h"

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

constexpr wchar_t kHttpOpenCommandKey[] = L"Software\\Classes\\http\\shell\\open\\command";

// Replaces the default value of the http "open" command for its lifetime;
// the backup puts the previous one back (or removes what the test added).
class CHttpHandlerOverride {
public:
    explicit CHttpHandlerOverride(const std::wstring& command) : m_bSet(m_backup.SetString(command)) {}
    bool IsSet() const { return m_bSet; }

private:
    CRegistryValueBackup m_backup{HKEY_LOCAL_MACHINE, kHttpOpenCommandKey, L""};
    bool m_bSet;
};

class UninstallQuestionnaireE2ETest : public CInstalledProductE2ETest {
protected:
    void SetUp() override {
        CInstalledProductE2ETest::SetUp();
        if (HasFatalFailure()) return;
        m_record = Scratch() + L"\\opened.txt";
    }

    // The window closes and nothing of the installation changed.
    void ExpectWindowClosedAndNothingRemoved(const std::vector<std::wstring>& installed) {
        DWORD code = 1;
        ASSERT_TRUE(WaitForUninstallerExit(30000, &code)) << "the window did not close";
        EXPECT_EQ(code, static_cast<DWORD>(SetupExitCode::UserCancelled));
        // Nothing of the uninstaller can act any more: it and every process
        // it started have ended.
        EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kCleanupTimeoutMs)) << "a process of the uninstaller still runs";
        EXPECT_EQ(ListTree(m_installPath, true), installed);
        ASSERT_FALSE(m_products.empty());
        EXPECT_TRUE(m_products[0]->IsRunning()) << "the product was stopped";
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
        EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
        for (const CShortcutName& shortcut : kInstalledShortcutNames) {
            EXPECT_TRUE(Exists(ShortcutPath(shortcut.folderId, shortcut.name))) << shortcut.folderId;
        }
        EXPECT_TRUE(CleanupBatchesOf(m_uninstallerIds.back()).empty()) << "a clean-up batch was written";
    }

    std::wstring m_record;
};

TEST_F(UninstallQuestionnaireE2ETest, GiveChanceOpensTheQuestionnaireMaximisedAndRemovesNothing) {
    const std::wstring recorder = TestProgramFolder() + L"\\UrlRecorder.exe";
    ASSERT_TRUE(Exists(recorder));
    CHttpHandlerOverride handler(L"\"" + recorder + L"\" \"" + m_record + L"\" \"%1\"");
    ASSERT_TRUE(handler.IsSet());
    StartProductInstance(m_product);
    if (HasFatalFailure()) return;
    const std::vector<std::wstring> installed = ListTree(m_installPath, true);

    StartUninstaller(m_product + L"\\UnInstall.exe");
    ASSERT_TRUE(IsVisible(Element(L"ID_BtnGiveChance")));
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveChance"), false));
    ExpectWindowClosedAndNothingRemoved(installed);

    ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(m_record).empty(); }, 20000, 100)) << "the address was not opened";
    // Opened once, maximised (SW_SHOWMAXIMIZED), with the fixed address.
    EXPECT_EQ(ReadFileBytes(m_record), "show=3\t" + Narrow(kQuestionnaireAddress) + "\r\n");
    EXPECT_EQ(std::wstring(kQuestionnaireAddress).rfind(L"http://", 0), 0u);
}

TEST_F(UninstallQuestionnaireE2ETest, AQuestionnaireThatCannotBeOpenedIsReportedThenTheWindowCloses) {
    // A handler whose program does not exist: the shell cannot open the page.
    CHttpHandlerOverride handler(L"\"" + Scratch() + L"\\no-such-browser.exe\" \"%1\"");
    ASSERT_TRUE(handler.IsSet());
    StartProductInstance(m_product);
    if (HasFatalFailure()) return;
    const std::vector<std::wstring> installed = ListTree(m_installPath, true);

    StartUninstaller(m_product + L"\\UnInstall.exe");
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveChance"), false));
    const HWND box = FindMessageBox(m_uninstaller.ProcessId(), kQuestionnaireFailureCaption, 30000);
    ASSERT_NE(box, nullptr) << "no message box said the page could not be opened";
    EXPECT_EQ(MessageBoxText(box), L"跳转地址失败");
    ASSERT_TRUE(Click(::GetDlgItem(box, IDOK), false));
    ExpectWindowClosedAndNothingRemoved(installed);
}

}  // namespace
