// Keyboard use of a toolkit window in-process: the Tab order over enabled,
// visible elements in layout order (and back with Shift), Space and Enter on
// the focused element, Enter for the default button, Esc for the close
// control, Ctrl+A in an edit; and the warning for a text that does not fit.
#include "tests/support/ToolkitTestSupport.h"

#include "ui/EventBinding.h"

#include <cstdio>
#include <io.h>

HWINDOW g_hWindow = nullptr;

namespace {

const char kLayout[] = R"(<window size="400,300">
  <button id="ID_First" rect="0,0,100,30" text="first"/>
  <button id="ID_Disabled" rect="0,40,100,30" text="off" enabled="false"/>
  <element id="ID_HiddenPage" rect="0,80,200,40" visible="false">
    <button id="ID_Hidden" rect="0,0,100,30" text="hidden" default="true"/>
  </element>
  <check id="ID_Check" rect="0,130,100,24" text="c"/>
  <text id="ID_Text" rect="110,130,80,20" text="t"/>
  <edit id="ID_Edit" rect="0,160,200,30" text="some text"/>
  <button id="ID_Default" rect="0,200,100,30" text="default" default="true"/>
  <button id="ID_Close" rect="360,0,40,30" glyph="close" action="close"/>
</window>
)";

class CRecorder {
public:
    std::vector<std::string> calls;
    HELE first = nullptr;
    int OnClick(HELE element, int* handled) {
        calls.push_back(element == first ? "click first" : "click other");
        *handled = 1;
        return 0;
    }
    int OnCheck(HELE, int state, int* handled) {
        calls.push_back("check " + std::to_string(state));
        *handled = 1;
        return 0;
    }
    int OnDefault(HELE, int* handled) {
        calls.push_back("default");
        *handled = 1;
        return 0;
    }
};

class KeyboardTest : public CToolkitTest {
protected:
    void SetUp() override {
        m_window = LoadLayout(kLayout);
        ASSERT_NE(m_window, nullptr) << Narrow(LastError());
        g_hWindow = m_window;
        XWnd_ShowWindow(m_window, SW_SHOW);
        ::SetFocus(XWnd_GetHWND(m_window));
        m_recorder.first = XC_GetObjectByIDName(m_window, L"ID_First");
    }
    void TearDown() override {
        SetShift(false);
        CToolkitTest::TearDown();
    }

    // Keys as the focused window receives them.
    void Press(UINT key) {
        HWND focus = ::GetFocus();
        if (focus == nullptr) focus = XWnd_GetHWND(m_window);
        ::SendMessageW(focus, WM_KEYDOWN, key, 1);
        ::SendMessageW(focus, WM_KEYUP, key, 0xC0000001);
    }
    static void SetShift(bool down) { SetKey(VK_SHIFT, down); }
    static void SetKey(int key, bool down) {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[key] = down ? 0x80 : 0;
        ::SetKeyboardState(keys);
    }
    std::wstring FocusedId() {
        HWND focus = ::GetFocus();
        wchar_t className[16] = {};
        ::GetClassNameW(focus, className, 16);
        if (_wcsicmp(className, L"Edit") == 0) focus = ::GetParent(focus);
        return automation::ElementId(focus);
    }
    HWND Hwnd(const wchar_t* id) { return Native(m_window, id); }

    HWINDOW m_window = nullptr;
    CRecorder m_recorder;
};

TEST_F(KeyboardTest, TabVisitsEnabledVisibleElementsInLayoutOrderAndShiftTabGoesBack) {
    std::vector<std::wstring> forward;
    for (int i = 0; i < 6; ++i) {
        Press(VK_TAB);
        forward.push_back(FocusedId());
    }
    const std::vector<std::wstring> expected = {L"ID_First", L"ID_Check", L"ID_Edit", L"ID_Default", L"ID_Close",
                                                L"ID_First"};
    EXPECT_EQ(forward, expected);

    SetShift(true);
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), L"ID_Close");
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), L"ID_Default");
    SetShift(false);

    // An element that becomes enabled and visible joins the order in its place.
    XEle_Enable(XC_GetObjectByIDName(m_window, L"ID_Disabled"), TRUE);
    XEle_ShowEle(XC_GetObjectByIDName(m_window, L"ID_HiddenPage"), TRUE);
    ::SetFocus(Hwnd(L"ID_First"));
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), L"ID_Disabled");
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), L"ID_Hidden");
    // Hiding the page that holds the focus hands it to the window, and Tab
    // goes on from the start.
    XEle_ShowEle(XC_GetObjectByIDName(m_window, L"ID_HiddenPage"), FALSE);
    EXPECT_EQ(::GetFocus(), XWnd_GetHWND(m_window));
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), L"ID_First");
}

TEST_F(KeyboardTest, SpaceTogglesTheFocusedCheckAndSpaceOrEnterClickTheFocusedButton) {
    RegisterEventCpp(XC_GetObjectByIDName(m_window, L"ID_Check"), XcEvent::ButtonCheck, &m_recorder,
                     &CRecorder::OnCheck, "check", 1);
    RegisterEventCpp(m_recorder.first, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClick, "click", 1);
    RegisterEventCpp(XC_GetObjectByIDName(m_window, L"ID_Default"), XcEvent::ButtonClick, &m_recorder,
                     &CRecorder::OnDefault, "default", 1);
    ::SetFocus(Hwnd(L"ID_Check"));
    Press(VK_SPACE);
    Press(VK_SPACE);
    // Enter on a check box is the default button's.
    Press(VK_RETURN);
    ::SetFocus(Hwnd(L"ID_First"));
    Press(VK_SPACE);
    Press(VK_RETURN);
    // Enter with the focus on no element: the default button of what shows
    // (the one on the hidden page comes first in the layout).
    ::SetFocus(XWnd_GetHWND(m_window));
    Press(VK_RETURN);
    const std::vector<std::string> expected = {"check 1", "check 0", "default", "click first", "click first", "default"};
    EXPECT_EQ(m_recorder.calls, expected);

    // A disabled default button is not pressed.
    XEle_Enable(XC_GetObjectByIDName(m_window, L"ID_Default"), FALSE);
    Press(VK_RETURN);
    EXPECT_EQ(m_recorder.calls.size(), expected.size());
}

TEST_F(KeyboardTest, EscDoesWhatTheCloseControlDoesAndEditsKeepTheirKeys) {
    // Ctrl+A selects the whole edit; Tab leaves it without typing.
    ::SetFocus(Hwnd(L"ID_Edit"));
    const HWND inner = ::GetFocus();
    ASSERT_NE(inner, Hwnd(L"ID_Edit"));
    SetKey(VK_CONTROL, true);
    Press('A');
    SetKey(VK_CONTROL, false);
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(inner, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 9u);
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), L"ID_Default");
    EXPECT_EQ(automation::GetText(Hwnd(L"ID_Edit")), L"some text");

    // Esc from the edit: the close control closes the window.
    ::SetFocus(inner);
    Press(VK_ESCAPE);
    Pump(200);
    EXPECT_EQ(CountToolkitWindows(), 0);
}

TEST_F(KeyboardTest, ATextThatDoesNotFitItsElementIsReportedWithItsLayoutLine) {
    // Standard output goes to a file for the check.
    const std::wstring capture = Folder() + L"\\stdout.txt";
    std::fflush(stdout);
    const int saved = _dup(_fileno(stdout));
    FILE* redirected = _wfreopen(capture.c_str(), L"w", stdout);
    ASSERT_NE(redirected, nullptr);
    const HWINDOW tight = LoadLayout(R"(<window size="300,200">
  <text id="ID_Fits" rect="0,0,200,30" text="ok"/>
  <text id="ID_Tight" rect="0,40,20,30" text="a text far wider than twenty pixels"/>
</window>
)", L"tight.xml");
    XWnd_AdjustLayout(tight);
    XShapeText_SetText(XC_GetObjectByIDName(tight, L"ID_Fits"), L"another text far wider than two hundred pixels at any DPI");
    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    ASSERT_NE(tight, nullptr);
    FILE* file = _wfopen(capture.c_str(), L"r");
    ASSERT_NE(file, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), file) != nullptr) output += buffer;
    std::fclose(file);
    EXPECT_NE(output.find("tight.xml(3): text \"a text far wider than twenty pixels\" does not fit"), std::string::npos)
        << output;
    EXPECT_NE(output.find("tight.xml(2): text \"another text far wider"), std::string::npos) << output;
    EXPECT_EQ(output.find("\"ok\""), std::string::npos) << output;
}

}  // namespace
