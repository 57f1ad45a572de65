// The uninstaller's window, driven from outside through the automation
// contract: the real UnInstall.exe from the package's product folder. No test
// confirms the removal or opens the questionnaire.
#include "tests/support/Automation.h"
#include "system/SetupExitCode.h"
#include "tests/support/PackageFolder.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

constexpr DWORD kWindowTimeoutMs = 20000;

// Each test gets a fresh UnInstall.exe from the package's Ventaro folder and its main window, so
// no page or checkbox state carries over between tests.
class UninstallerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring package = testsupport::PackageFolder();
        // An empty package folder fails SetUp here, before any process is started.
        ASSERT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
        ASSERT_TRUE(m_program.Start(package + L"\\Ventaro\\UnInstall.exe")) << "CreateProcessW failed: " << ::GetLastError();
        // The window is matched by its title and by the started process id, so a window with the
        // same title from another process is not taken.
        m_window = FindMainWindow(L"卸载程序", m_program.ProcessId(), kWindowTimeoutMs);
        ASSERT_NE(m_window, nullptr) << "no window titled 卸载程序 appeared";
    }

    // Lookups are scoped to this window; the first test treats a nullptr result as a missing
    // element.
    HWND Element(const wchar_t* id) { return FindElement(m_window, id); }

    CStartedProgram m_program;
    HWND m_window = nullptr;
};

TEST_F(UninstallerWindowTest, StartsOnPageOneWithItsFourteenElements) {
    const wchar_t* const ids[] = {L"ID_BtnSayGoodbye", L"ID_BtnGiveup", L"ID_BtnGiveChance", L"ID_BtnClose",
                                  L"ID_CekChangeError", L"ID_CekRepeatMore", L"ID_CekUnchangedIP",
                                  L"ID_EditOtherReason", L"ID_EditConectedWay", L"ID_EleUninstallPage1",
                                  L"ID_EleUninstallPage2", L"ID_EleUninstallPage3", L"ID_UninstallProgress",
                                  L"ID_TextShowDay"};
    for (const wchar_t* id : ids) EXPECT_NE(Element(id), nullptr);
    EXPECT_TRUE(IsVisible(Element(L"ID_EleUninstallPage1")));
    EXPECT_FALSE(IsVisible(Element(L"ID_EleUninstallPage2")));
    EXPECT_FALSE(IsVisible(Element(L"ID_EleUninstallPage3")));
    EXPECT_FALSE(GetText(Element(L"ID_TextShowDay")).empty());
    // The bar already holds 5 on page one, before Giveup is clicked.
    EXPECT_EQ(ProgressPos(Element(L"ID_UninstallProgress")), 5);
}

TEST_F(UninstallerWindowTest, GivingUpRunsTheProgressToOneHundredThenShowsPageThree) {
    const HWND page2 = Element(L"ID_EleUninstallPage2");
    const HWND page3 = Element(L"ID_EleUninstallPage3");
    const HWND bar = Element(L"ID_UninstallProgress");
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveup")));
    // Page 2 must show within 5 s of the click, with page 1 hidden.
    EXPECT_TRUE(WaitFor([&] { return IsVisible(page2); }, 5000));
    EXPECT_FALSE(IsVisible(Element(L"ID_EleUninstallPage1")));
    int highest = 0;
    // Sampling every 10 ms for up to 15 s, the highest position counts only while the bar is
    // visible. A value above 5 shows the bar was seen moving before page 3 replaced page 2.
    ASSERT_TRUE(WaitFor([&] {
        if (IsVisible(bar)) highest = std::max(highest, ProgressPos(bar));
        return IsVisible(page3);
    }, 15000, 10));
    EXPECT_FALSE(IsVisible(page2));
    EXPECT_EQ(ProgressPos(bar), 100);
    EXPECT_GT(highest, 5);
}

TEST_F(UninstallerWindowTest, ReasonBoxesTickAndEditsTakeText) {
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveup")));
    // The reason boxes and edits are checked on page 3, which appears only after the whole
    // progress run.
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_EleUninstallPage3")); }, 15000));
    for (const wchar_t* id : {L"ID_CekChangeError", L"ID_CekRepeatMore", L"ID_CekUnchangedIP"}) {
        const HWND box = Element(id);
        EXPECT_EQ(GetCheck(box), 0);
        ASSERT_TRUE(SetCheck(box, true));
        EXPECT_EQ(GetCheck(box), 1);
    }
    // The placeholder is drawn, not content.
    EXPECT_EQ(GetText(Element(L"ID_EditOtherReason")), L"");
    // Text with a CRLF checks that the edit keeps both lines unchanged.
    ASSERT_TRUE(SetText(Element(L"ID_EditOtherReason"), L"速度太慢\r\n第二行"));
    EXPECT_EQ(GetText(Element(L"ID_EditOtherReason")), L"速度太慢\r\n第二行");
    ASSERT_TRUE(SetText(Element(L"ID_EditConectedWay"), L"家庭宽带"));
    EXPECT_EQ(GetText(Element(L"ID_EditConectedWay")), L"家庭宽带");
}

TEST_F(UninstallerWindowTest, CloseOnPageTwoEndsTheProgram) {
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveup")));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_EleUninstallPage2")); }, 5000));
    ASSERT_TRUE(Click(Element(L"ID_BtnClose")));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_program.WaitForExit(10000, &exitCode));
    // Closing on page 2 ends the program with the user-cancelled code, not with a removal.
    EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
}

}  // namespace
