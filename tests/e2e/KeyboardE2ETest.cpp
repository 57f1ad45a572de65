// The wizards with the keyboard alone: a whole install by Tab, Space and
// Enter posted to the focused window as keyboard input arrives, then the
// installed uninstaller taken to its reasons page and closed with Esc.
#include "tests/support/InstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "system/ProductLayout.h"

using namespace automation;
using namespace installe2e;

namespace {

std::string Visited(const std::vector<std::wstring>& ids) {
    std::string text;
    for (const std::wstring& id : ids) text += " [" + Narrow(id) + "]";
    return text;
}

TEST_F(InstallE2ETest, AWholeInstallWithKeysOnlyThenTheUninstallerToItsReasonsWithKeysOnly) {
    const std::wstring package = MakePackage(L"package");
    CExpectedInstall install = ExpectedInstall(package, UseDefaultFolder());

    StartInstaller(package);
    // Tab to the agreement: disabled buttons are passed over, so it is the
    // first stop of page 1.
    std::vector<std::wstring> visited;
    ASSERT_TRUE(TabTo(m_window, L"ID_BtnCekAccept", 6, &visited)) << Visited(visited);
    EXPECT_EQ(visited.size(), 1u) << Visited(visited);
    EXPECT_FALSE(IsEnabled(Element(L"ID_BtnQuickInstall")));

    // Space ticks it, which enables both page-1 buttons.
    ASSERT_TRUE(PressKey(m_window, VK_SPACE));
    ASSERT_TRUE(WaitFor([&] { return GetCheck(Element(L"ID_BtnCekAccept")) == 1; }, kStateTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return IsEnabled(Element(L"ID_BtnQuickInstall")); }, kStateTimeoutMs));

    // Tab on (past the custom-install link and the title buttons, wrapping)
    // to "一键安装", whose Enter starts the install.
    install.clickedNoEarlier = Now();
    visited.clear();
    ASSERT_TRUE(TabTo(m_window, L"ID_BtnQuickInstall", 8, &visited)) << Visited(visited);
    EXPECT_EQ(visited.front(), L"ID_UserInstall") << Visited(visited);
    ASSERT_TRUE(PressKey(m_window, VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_ElePage3")); }, kStateTimeoutMs));
    install.clickedNoLater = Now();
    ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_BtnTryRightnow")); }, kInstallTimeoutMs));
    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);

    // Enter on the last page: its default button "立即体验" starts the product
    // and closes the installer.
    ASSERT_TRUE(PressKey(m_window, VK_RETURN));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_installer.WaitForExit(30000, &exitCode)) << "Enter did not start the product";
    EXPECT_EQ(exitCode, 0u);
    ASSERT_TRUE(WaitFor([&] { return LaunchRecords().size() == 1; }, 20000)) << "the product did not start";
    // The product's window comes up a moment after its start is recorded
    // (seconds on a new prefix) and takes the foreground: the uninstaller is
    // started only once it is there, or its keys would go to the product.
    // The window exists before it is shown, and only showing activates it:
    // wait for it to be visible and in front.
    HWND productWindow = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            productWindow = ::FindWindowW(nullptr, L"TavrinIP");
            return productWindow != nullptr && ::IsWindowVisible(productWindow);
        },
        20000))
        << "the product's window did not come up";
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == productWindow; }, 10000))
        << "the product's window never came to the front";

    // The uninstaller that was installed: Tab to "残忍卸载", Enter, wait for
    // the reasons page, tick a reason with Space and leave with Esc, which
    // does what the close button does there.
    CStartedProgram uninstaller;
    ASSERT_TRUE(uninstaller.Start(install.productFolder + L"UnInstall.exe"));
    const HWND window = FindMainWindow(L"卸载程序", uninstaller.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(window, nullptr);
    visited.clear();
    ASSERT_TRUE(TabTo(window, L"ID_BtnGiveup", 6, &visited)) << Visited(visited);
    ASSERT_TRUE(PressKey(window, VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(FindElement(window, L"ID_EleUninstallPage3")); }, 20000));
    visited.clear();
    ASSERT_TRUE(TabTo(window, L"ID_CekRepeatMore", 8, &visited)) << Visited(visited);
    EXPECT_EQ(visited.front(), L"ID_CekChangeError") << Visited(visited);
    ASSERT_TRUE(PressKey(window, VK_SPACE));
    EXPECT_TRUE(WaitFor([&] { return GetCheck(FindElement(window, L"ID_CekRepeatMore")) == 1; }, kStateTimeoutMs));
    EXPECT_EQ(GetCheck(FindElement(window, L"ID_CekChangeError")), 0);
    // Into the multi-line edit: Tab leaves it again rather than typing a tab.
    ASSERT_TRUE(TabTo(window, L"ID_EditOtherReason", 4));
    ASSERT_TRUE(TabTo(window, L"ID_EditConectedWay", 1));
    EXPECT_EQ(GetText(FindElement(window, L"ID_EditOtherReason")), L"");

    ASSERT_TRUE(PressKey(window, VK_ESCAPE));
    ASSERT_TRUE(uninstaller.WaitForExit(20000, &exitCode)) << "Esc did not close the uninstaller";
    EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
    // Closing is not removing: the product stays installed.
    EXPECT_NE(::GetFileAttributesW((install.productFolder + L"TavrinIP.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    ExpectRegistered(install);
}

}  // namespace
