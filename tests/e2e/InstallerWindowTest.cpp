// The installer's window, driven from outside through the automation
// contract: the real Install.exe from the package folder. No test clicks an
// install button: the install sequence is not exercised here.
#include "tests/support/Automation.h"
#include "system/SetupExitCode.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <regex>

using namespace automation;
using testsupport::Narrow;

namespace {

// The window wait covers the whole process start up to the titled window existing; the state wait
// covers one control reacting to a single input, so it is shorter.
constexpr DWORD kWindowTimeoutMs = 20000;
constexpr DWORD kStateTimeoutMs = 5000;

// Each test starts its own Install.exe from the package folder and works on its main window, so no
// state carries from one test to the next.
class InstallerWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp, and gtest then skips the test body, so every test can use
    // m_window without checking it for null.
    void SetUp() override {
        const std::wstring package = testsupport::PackageFolder();
        ASSERT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
        ASSERT_TRUE(m_program.Start(package + L"\\Install.exe")) << "CreateProcessW failed: " << ::GetLastError();
        // Matching on the process id as well as the title keeps an installer window from another
        // process from being picked.
        m_window = FindMainWindow(L"安装程序", m_program.ProcessId(), kWindowTimeoutMs);
        ASSERT_NE(m_window, nullptr) << "no window titled 安装程序 appeared";
    }

    // EXPECT rather than ASSERT: a missing id is reported with its name, but the test goes on with
    // a null handle, so one missing element does not hide the other checks.
    HWND Element(const wchar_t* id) {
        const HWND element = FindElement(m_window, id);
        EXPECT_NE(element, nullptr) << "no element " << Narrow(id);
        return element;
    }

    // The enabled state may change only after the call that caused it has returned, so this polls
    // until it matches or kStateTimeoutMs passes, and returns false on timeout.
    bool WaitEnabled(HWND element, bool enabled) {
        return WaitFor([&] { return IsEnabled(element) == enabled; }, kStateTimeoutMs);
    }

    CStartedProgram m_program;  // terminated by its destructor when still running
    HWND m_window = nullptr;
};

TEST_F(InstallerWindowTest, StartsOnPageOneWithEveryElementAndTheAgreementUnticked) {
    const wchar_t* const ids[] = {L"ID_BtnQuickInstall", L"ID_BtnCekAccept", L"ID_UserInstall", L"ID_BtnQuick2",
                                  L"ID_BtnQuickStat", L"ID_BtnChangeRoute", L"ID_BtnTryRightnow", L"ID_EleFirstPage",
                                  L"ID_ElePage2", L"ID_ElePage3", L"ID_EleTextPercentContent", L"ID_EditRoute",
                                  L"ID_TextPercent", L"ID_TextLeave", L"ID_TextLocation"};
    // Elements of hidden pages are looked up too: they exist from the start and are only hidden.
    for (const wchar_t* id : ids) EXPECT_NE(FindElement(m_window, id), nullptr) << Narrow(id);

    EXPECT_TRUE(IsVisible(Element(L"ID_EleFirstPage")));
    EXPECT_FALSE(IsVisible(Element(L"ID_ElePage2")));
    EXPECT_FALSE(IsVisible(Element(L"ID_ElePage3")));
    // Children of a hidden page report hidden as well.
    EXPECT_FALSE(IsVisible(Element(L"ID_EditRoute")));
    // 0 is unticked and 1 is ticked, as the agreement test below shows.
    EXPECT_EQ(GetCheck(Element(L"ID_BtnCekAccept")), 0);
    EXPECT_FALSE(IsEnabled(Element(L"ID_BtnQuickInstall")));
    EXPECT_FALSE(IsEnabled(Element(L"ID_UserInstall")));
    EXPECT_TRUE(IsEnabled(Element(L"ID_BtnQuick2")));
    EXPECT_FALSE(IsVisible(Element(L"ID_BtnTryRightnow")));
    EXPECT_EQ(GetText(Element(L"ID_TextPercent")), L"0%");
}

// The edit shows the remembered folder when one is stored; when none is stored it shows the
// default folder.
TEST_F(InstallerWindowTest, ShowsTheRememberedOrDefaultFolderAndDriveCsFreeSpace) {
    std::wstring expected = testsupport::StoredInstallPlace();
    if (expected.empty()) expected = L"C:\\Program Files (x86)";
    EXPECT_EQ(GetText(Element(L"ID_EditRoute")), expected);
    // The free space depends on the machine, so only its form is checked: digits then G, for
    // example "37G".
    EXPECT_TRUE(std::regex_match(Narrow(GetText(Element(L"ID_TextLeave"))), std::regex("[0-9]+G")))
        << Narrow(GetText(Element(L"ID_TextLeave")));
    EXPECT_EQ(GetText(Element(L"ID_TextLocation")), L"C盘可用空间：");
}

TEST_F(InstallerWindowTest, TheAgreementEnablesAndDisablesBothPageOneButtonsButNotTheSecondInstallButton) {
    const HWND accept = Element(L"ID_BtnCekAccept");
    const HWND quickInstall = Element(L"ID_BtnQuickInstall");
    const HWND userInstall = Element(L"ID_UserInstall");
    const HWND quick2 = Element(L"ID_BtnQuick2");

    // Ticking enables both page-1 buttons and unticking disables them again; the second install
    // button is checked once, after unticking, and stays enabled throughout.
    ASSERT_TRUE(SetCheck(accept, true));
    EXPECT_EQ(GetCheck(accept), 1);
    EXPECT_TRUE(WaitEnabled(quickInstall, true));
    EXPECT_TRUE(WaitEnabled(userInstall, true));

    ASSERT_TRUE(SetCheck(accept, false));
    EXPECT_EQ(GetCheck(accept), 0);
    EXPECT_TRUE(WaitEnabled(quickInstall, false));
    EXPECT_TRUE(WaitEnabled(userInstall, false));
    EXPECT_TRUE(IsEnabled(quick2));

    // A click toggles the box as well, with the same effect.
    ASSERT_TRUE(Click(accept));
    EXPECT_EQ(GetCheck(accept), 1);
    EXPECT_TRUE(WaitEnabled(userInstall, true));
}

// Click only reports that the input was delivered. The proof that it was ignored is that page 1 is
// still shown and page 2 still hidden.
TEST_F(InstallerWindowTest, ADisabledButtonIgnoresAClick) {
    const HWND userInstall = Element(L"ID_UserInstall");
    ASSERT_FALSE(IsEnabled(userInstall));
    ASSERT_TRUE(Click(userInstall));
    EXPECT_TRUE(IsVisible(Element(L"ID_EleFirstPage")));
    EXPECT_FALSE(IsVisible(Element(L"ID_ElePage2")));
}

TEST_F(InstallerWindowTest, CustomInstallShowsPageTwoAndHidesPageOne) {
    ASSERT_TRUE(SetCheck(Element(L"ID_BtnCekAccept"), true));
    ASSERT_TRUE(WaitEnabled(Element(L"ID_UserInstall"), true));
    ASSERT_TRUE(Click(Element(L"ID_UserInstall")));
    // The page switch is waited for; the other checks follow once page 2 is visible.
    EXPECT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_ElePage2")); }, kStateTimeoutMs));
    EXPECT_FALSE(IsVisible(Element(L"ID_EleFirstPage")));
    EXPECT_FALSE(IsVisible(Element(L"ID_ElePage3")));
    EXPECT_TRUE(IsVisible(Element(L"ID_EditRoute")));
    EXPECT_TRUE(IsVisible(Element(L"ID_BtnChangeRoute")));
    EXPECT_TRUE(IsVisible(Element(L"ID_BtnQuick2")));
}

// The drive label follows the edit text: "D:\Games" gives D, "abc" gives abc with 0G free, and an
// empty text leaves only the suffix with 0G.
TEST_F(InstallerWindowTest, TypingAFolderShowsItsDrivesFreeSpaceAndLetter) {
    ASSERT_TRUE(SetCheck(Element(L"ID_BtnCekAccept"), true));
    ASSERT_TRUE(Click(Element(L"ID_UserInstall")));
    const HWND edit = Element(L"ID_EditRoute");
    const HWND leave = Element(L"ID_TextLeave");
    const HWND location = Element(L"ID_TextLocation");

    ASSERT_TRUE(SetText(edit, L"D:\\Games"));
    EXPECT_EQ(GetText(edit), L"D:\\Games");
    EXPECT_EQ(GetText(location), L"D盘可用空间：");
    EXPECT_TRUE(std::regex_match(Narrow(GetText(leave)), std::regex("[0-9]+G"))) << Narrow(GetText(leave));

    ASSERT_TRUE(SetText(edit, L"abc"));
    EXPECT_EQ(GetText(location), L"abc盘可用空间：");
    EXPECT_EQ(GetText(leave), L"0G");

    ASSERT_TRUE(SetText(edit, L""));
    EXPECT_EQ(GetText(location), L"盘可用空间：");
    EXPECT_EQ(GetText(leave), L"0G");
}

TEST_F(InstallerWindowTest, AltF4ClosesTheWindowAndEndsTheProgram) {
    // Alt+F4 reaches the window as WM_SYSKEYDOWN with the Alt context bit.
    ASSERT_TRUE(::PostMessageW(m_window, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29)));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_program.WaitForExit(10000, &exitCode));
    // Closing the window this way must end the program with the user-cancelled code, not a plain
    // success or failure.
    EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
}

}  // namespace
