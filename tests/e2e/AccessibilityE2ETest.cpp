// What a screen reader finds in both windows: every element read from this
// process through AccessibleObjectFromWindow, with its role, name and state,
// and the states following the keyboard (a box ticked with Space, a button
// unavailable until the agreement is ticked).
#include "tests/support/AccessibleReading.h"
#include "tests/support/Automation.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace automation;

namespace {

// Starting a program can take up to 20 seconds before its main window appears, while a state
// change after a key press is given 5 seconds.
constexpr DWORD kWindowTimeoutMs = 20000;
constexpr DWORD kStateTimeoutMs = 5000;

// What the reader must find for one element.
struct CExpected {
    const wchar_t* id;
    LONG role;
    const wchar_t* name;  // null: any (a text the program fills in)
    LONG stateSet;        // these bits set
    LONG stateClear;      // these bits clear
};

// EnumChildWindows callback that collects only windows of the toolkit's element class into the
// vector passed through LPARAM; returning TRUE keeps the enumeration going over all descendants,
// and a class name longer than the 32-unit buffer is truncated and cannot match.
BOOL CALLBACK CollectElement(HWND child, LPARAM list) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    if (std::wstring(className) == L"XCGUI.Element") reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

constexpr LONG kUnavailable = STATE_SYSTEM_UNAVAILABLE;
constexpr LONG kInvisible = STATE_SYSTEM_INVISIBLE;
constexpr LONG kChecked = STATE_SYSTEM_CHECKED;
constexpr LONG kFocused = STATE_SYSTEM_FOCUSED;

// SetUp initializes COM as apartment-threaded because the accessible objects are read through COM;
// m_bCom lets TearDown uninitialize COM only if that succeeded, and the started program is
// terminated first.
class AccessibilityE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_bCom = true;
    }
    void TearDown() override {
        m_program.Terminate();
        if (m_bCom) ::CoUninitialize();
    }

    // Starts the program at the given path under the package folder, then waits for a main window
    // with the given title that belongs to that process id.
    void Start(const std::wstring& relative, const wchar_t* title) {
        const std::wstring package = testsupport::PackageFolder();
        ASSERT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
        ASSERT_TRUE(m_program.Start(package + relative)) << "CreateProcessW failed: " << ::GetLastError();
        m_window = FindMainWindow(title, m_program.ProcessId(), kWindowTimeoutMs);
        ASSERT_NE(m_window, nullptr);
    }

    // Each row is checked with masks; for example, with stateSet kChecked|kFocused, (state &
    // stateSet) must equal stateSet, so both bits are required, and any other bits in state do not
    // matter.
    void ExpectReadings(const std::vector<CExpected>& table) {
        for (const CExpected& expected : table) {
            const HWND element = FindElement(m_window, expected.id);
            ASSERT_NE(element, nullptr) << testsupport::Narrow(expected.id);
            const testsupport::CAccessibleReading reading = testsupport::ReadAccessible(element);
            ASSERT_TRUE(reading.ok) << testsupport::Narrow(expected.id);
            EXPECT_EQ(reading.role, expected.role) << testsupport::Narrow(expected.id);
            if (expected.name != nullptr) {
                EXPECT_EQ(reading.name, expected.name) << testsupport::Narrow(expected.id);
            }
            EXPECT_EQ(reading.state & expected.stateSet, expected.stateSet)
                << testsupport::Narrow(expected.id) << " state 0x" << std::hex << reading.state;
            EXPECT_EQ(reading.state & expected.stateClear, 0)
                << testsupport::Narrow(expected.id) << " state 0x" << std::hex << reading.state;
        }
    }

    // Every element window, with an ID or not, has a role of its own: none
    // is left to the system's default object (role 10, client).
    void ExpectEveryElementHasItsOwnRole() {
        std::vector<HWND> elements;
        ::EnumChildWindows(m_window, &CollectElement, reinterpret_cast<LPARAM>(&elements));
        // More than 20 element windows are required, so an empty or partial enumeration cannot
        // pass the role check without having checked anything.
        ASSERT_GT(elements.size(), 20u);
        int closeControls = 0;
        for (HWND element : elements) {
            const testsupport::CAccessibleReading reading = testsupport::ReadAccessible(element);
            ASSERT_TRUE(reading.ok);
            EXPECT_NE(reading.role, ROLE_SYSTEM_CLIENT) << testsupport::Narrow(ElementId(element));
            if (reading.role == ROLE_SYSTEM_PUSHBUTTON) {
                EXPECT_FALSE(reading.name.empty()) << "a button without a name";
                // Exactly one push button may carry this name, so a duplicate or a missing one
                // fails the count below.
                if (reading.name == L"关闭") ++closeControls;
            }
        }
        EXPECT_EQ(closeControls, 1);
    }

    CStartedProgram m_program;
    HWND m_window = nullptr;
    bool m_bCom = false;
};

// Before the agreement is ticked, the quick install button must be visible but unavailable, the
// second page hidden and the first page shown.
TEST_F(AccessibilityE2ETest, TheInstallersElementsWithTheirRolesNamesAndStatesFollowingTheKeyboard) {
    Start(L"\\Install.exe", L"安装程序");
    ExpectReadings({
        {L"ID_BtnQuickInstall", ROLE_SYSTEM_PUSHBUTTON, L"一键安装", kUnavailable, kInvisible},
        {L"ID_BtnCekAccept", ROLE_SYSTEM_CHECKBUTTON, L"我已阅读并同意《用户许可协议》和《隐私政策》", 0,
         kChecked | kUnavailable | kInvisible},
        {L"ID_UserInstall", ROLE_SYSTEM_PUSHBUTTON, L"自定义安装", kUnavailable, 0},
        {L"ID_BtnQuick2", ROLE_SYSTEM_PUSHBUTTON, L"立即安装", kInvisible, kUnavailable},
        {L"ID_BtnChangeRoute", ROLE_SYSTEM_PUSHBUTTON, L"浏览…", kInvisible, 0},
        {L"ID_BtnTryRightnow", ROLE_SYSTEM_PUSHBUTTON, L"立即体验", kInvisible, 0},
        {L"ID_EditRoute", ROLE_SYSTEM_TEXT, L"安装位置", kInvisible, kUnavailable},
        {L"ID_TextPercent", ROLE_SYSTEM_STATICTEXT, L"0%", kInvisible, 0},
        {L"ID_TextLocation", ROLE_SYSTEM_STATICTEXT, L"C盘可用空间：", kInvisible, 0},
        {L"ID_EleFirstPage", ROLE_SYSTEM_GROUPING, nullptr, 0, kInvisible},
        {L"ID_ElePage2", ROLE_SYSTEM_GROUPING, nullptr, kInvisible, 0},
    });
    ExpectEveryElementHasItsOwnRole();

    // Tab to the agreement and tick it with Space: focused and checked, and
    // "一键安装" is available.
    ASSERT_TRUE(TabTo(m_window, L"ID_BtnCekAccept"));
    ASSERT_TRUE(PressKey(m_window, VK_SPACE));
    // The key is handled inside the other process, so the check state is polled for up to
    // kStateTimeoutMs before anything is read; reading at once could see the old state.
    ASSERT_TRUE(WaitFor([&] { return GetCheck(FindElement(m_window, L"ID_BtnCekAccept")) == 1; }, kStateTimeoutMs));
    // Once ticked, the agreement is both checked and focused, and the quick install button has
    // lost its unavailable bit without taking the focus.
    ExpectReadings({
        {L"ID_BtnCekAccept", ROLE_SYSTEM_CHECKBUTTON, nullptr, kChecked | kFocused, kUnavailable},
        {L"ID_BtnQuickInstall", ROLE_SYSTEM_PUSHBUTTON, L"一键安装", 0, kUnavailable | kFocused},
    });
    // Space again unticks it.
    ASSERT_TRUE(PressKey(m_window, VK_SPACE));
    // A second Space clears the tick while the focus stays on the box, and the quick install
    // button becomes unavailable again.
    ASSERT_TRUE(WaitFor([&] { return GetCheck(FindElement(m_window, L"ID_BtnCekAccept")) == 0; }, kStateTimeoutMs));
    ExpectReadings({{L"ID_BtnCekAccept", ROLE_SYSTEM_CHECKBUTTON, nullptr, kFocused, kChecked},
                    {L"ID_BtnQuickInstall", ROLE_SYSTEM_PUSHBUTTON, nullptr, kUnavailable, 0}});
}

// In the uninstaller, the button that keeps the program installed carries the default state, while
// the confirmation and reason controls start out hidden.
TEST_F(AccessibilityE2ETest, TheUninstallersElementsWithTheirRolesNamesAndStates) {
    Start(L"\\Ventaro\\UnInstall.exe", L"卸载程序");
    ExpectReadings({
        {L"ID_BtnGiveup", ROLE_SYSTEM_PUSHBUTTON, L"残忍卸载", 0, kUnavailable | kInvisible},
        {L"ID_BtnGiveChance", ROLE_SYSTEM_PUSHBUTTON, L"再给一次机会", STATE_SYSTEM_DEFAULT, kInvisible},
        {L"ID_BtnClose", ROLE_SYSTEM_PUSHBUTTON, L"关闭", 0, kInvisible},
        {L"ID_BtnSayGoodbye", ROLE_SYSTEM_PUSHBUTTON, L"确认卸载", kInvisible, 0},
        {L"ID_CekChangeError", ROLE_SYSTEM_CHECKBUTTON, L"切换IP失败", kInvisible, kChecked},
        {L"ID_CekRepeatMore", ROLE_SYSTEM_CHECKBUTTON, L"重复IP太多", kInvisible, kChecked},
        {L"ID_CekUnchangedIP", ROLE_SYSTEM_CHECKBUTTON, L"不能自动换IP", kInvisible, kChecked},
        {L"ID_EditOtherReason", ROLE_SYSTEM_TEXT, L"其他理由", kInvisible, 0},
        {L"ID_EditConectedWay", ROLE_SYSTEM_TEXT, L"您通常如何连接网络？（例如：家庭宽带、手机热点）", kInvisible, 0},
        {L"ID_UninstallProgress", ROLE_SYSTEM_PROGRESSBAR, nullptr, kInvisible, 0},
        {L"ID_TextShowDay", ROLE_SYSTEM_STATICTEXT, nullptr, 0, kInvisible},
        {L"ID_EleUninstallPage1", ROLE_SYSTEM_GROUPING, nullptr, 0, kInvisible},
    });
    ExpectEveryElementHasItsOwnRole();

    // The reasons page by keys; a reason ticked with Space reads as checked.
    ASSERT_TRUE(TabTo(m_window, L"ID_BtnGiveup"));
    // Enter on the give-up button leads to the reasons page, and its visibility is awaited for up
    // to 20 seconds before tabbing to a reason.
    ASSERT_TRUE(PressKey(m_window, VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(FindElement(m_window, L"ID_EleUninstallPage3")); }, 20000));
    ASSERT_TRUE(TabTo(m_window, L"ID_CekUnchangedIP"));
    ASSERT_TRUE(PressKey(m_window, VK_SPACE));
    ASSERT_TRUE(WaitFor([&] { return GetCheck(FindElement(m_window, L"ID_CekUnchangedIP")) == 1; }, kStateTimeoutMs));
    // Only the reason ticked with Space reads as checked and focused; the other reason stays
    // unchecked and unfocused, and the give-up button is now hidden.
    ExpectReadings({
        {L"ID_CekUnchangedIP", ROLE_SYSTEM_CHECKBUTTON, L"不能自动换IP", kChecked | kFocused, kInvisible},
        {L"ID_CekChangeError", ROLE_SYSTEM_CHECKBUTTON, L"切换IP失败", 0, kChecked | kInvisible | kFocused},
        {L"ID_BtnGiveup", ROLE_SYSTEM_PUSHBUTTON, L"残忍卸载", kInvisible, 0},
    });
}

}  // namespace
