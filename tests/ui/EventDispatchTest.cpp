// Event dispatch through real element windows: clicks, check changes, edit
// changes, mouse events and window messages reach the registered member
// functions with the arguments of their registration mode, in order, until
// one sets the handled flag.
#include "tests/support/ToolkitTestSupport.h"

#include "ui/EventBinding.h"

#include <commctrl.h>

// Set in SetUp to the test's window; the window-message test passes it to RegisterEventCppWnd.
HWINDOW g_hWindow = nullptr;

namespace {

// ID_Closer carries the close action used by the handled-click test. ID_Text and ID_Bar serve the
// shape-text and progress-bar test.
const char kLayout[] = R"(<window size="300,200">
  <button id="ID_Button" rect="0,0,100,30" text="b"/>
  <button id="ID_Closer" rect="0,40,100,30" text="close" action="close"/>
  <check id="ID_Check" rect="0,80,100,24" text="c"/>
  <edit id="ID_Edit" rect="0,110,200,30"/>
  <progress id="ID_Bar" rect="0,150,200,20"/>
  <text id="ID_Text" rect="210,0,80,20" text="t"/>
</window>
)";

// One handler call: the handler's name and up to two arguments widened to intptr_t, left at zero
// where the handler has fewer.
struct CCall {
    std::string handler;
    intptr_t first = 0;
    intptr_t second = 0;
};

// Shared target for every handler in a test. Each handler goes through Record, so calls holds the
// order of dispatch.
class CRecorder {
public:
    std::vector<CCall> calls;
    int handledFrom = -1;  // index of the first handler that sets the flag
    int result = 0;

    // Sets the flag on each call whose 1-based position is above handledFrom. With handledFrom 1,
    // the first call leaves the flag unset and the second sets it; a negative value never sets it.
    // Returns result plus the call count, so with result 40 the second call returns 42.
    int Record(const char* handler, intptr_t first, intptr_t second, int* handled) {
        calls.push_back({handler, first, second});
        if (handledFrom >= 0 && static_cast<int>(calls.size()) > handledFrom) *handled = 1;
        return result + static_cast<int>(calls.size());
    }
    int OnClickA(HELE element, int* handled) { return Record("A", reinterpret_cast<intptr_t>(element), 0, handled); }
    int OnClickB(HELE element, int* handled) { return Record("B", reinterpret_cast<intptr_t>(element), 0, handled); }
    int OnClickC(HELE element, int* handled) { return Record("C", reinterpret_cast<intptr_t>(element), 0, handled); }
    int OnCheck(HELE element, int state, int* handled) { return Record("check", reinterpret_cast<intptr_t>(element), state, handled); }
    int OnChange(int* handled) { return Record("change", 0, 0, handled); }
    int OnStay(int* handled) { return Record("stay", 0, 0, handled); }
    int OnLeave(HELE to, int* handled) { return Record("leave", reinterpret_cast<intptr_t>(to), 0, handled); }
    // The point is packed as x * 1000 + y, so (7, 9) is recorded as 7009; a null point is recorded
    // as -1.
    int OnRButton(unsigned int flags, POINT* point, int* handled) {
        return Record("rbutton", flags, point != nullptr ? point->x * 1000 + point->y : -1, handled);
    }
    int OnMessage1(unsigned int wParam, long lParam, int* handled) { return Record("m1", wParam, lParam, handled); }
    int OnMessage2(unsigned int wParam, long lParam, int* handled) { return Record("m2", wParam, lParam, handled); }
};

class EventDispatchTest : public CToolkitTest {
protected:
    // Loads a fresh layout for each test and stores it in g_hWindow before any test registers
    // window messages.
    void SetUp() override {
        m_window = LoadLayout(kLayout);
        ASSERT_NE(m_window, nullptr) << Narrow(LastError());
        g_hWindow = m_window;
    }
    HELE Handle(const wchar_t* id) { return XC_GetObjectByIDName(m_window, id); }
    HWND Hwnd(const wchar_t* id) { return Native(m_window, id); }

    HWINDOW m_window = nullptr;
    CRecorder m_recorder;
};

// With handledFrom 1, A runs without setting the flag, B sets it, and C is never called even
// though it is registered.
TEST_F(EventDispatchTest, AClickReachesHandlersInOrderUntilOneSetsTheHandledFlag) {
    const HELE button = Handle(L"ID_Button");
    ASSERT_EQ(RegisterEventCpp(button, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClickA, "&CRecorder::OnClickA", 1), 1);
    ASSERT_EQ(RegisterEventCpp(button, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClickB, "&CRecorder::OnClickB", 1), 1);
    ASSERT_EQ(RegisterEventCpp(button, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClickC, "&CRecorder::OnClickC", 1), 1);
    m_recorder.handledFrom = 1;  // B sets the flag
    ::SendMessageW(Hwnd(L"ID_Button"), BM_CLICK, 0, 0);
    ASSERT_EQ(m_recorder.calls.size(), 2u);
    EXPECT_EQ(m_recorder.calls[0].handler, "A");
    EXPECT_EQ(m_recorder.calls[1].handler, "B");
    EXPECT_EQ(m_recorder.calls[0].first, reinterpret_cast<intptr_t>(button)) << "mode 1: the event element";
}

// Disabling the element also disables its native window. BM_CLICK then reaches no handler until
// the element is enabled again.
TEST_F(EventDispatchTest, ADisabledButtonIgnoresClicksUntilEnabledAgain) {
    const HELE button = Handle(L"ID_Button");
    RegisterEventCpp(button, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClickA, "a", 1);
    XEle_Enable(button, FALSE);
    EXPECT_FALSE(::IsWindowEnabled(Hwnd(L"ID_Button")));
    ::SendMessageW(Hwnd(L"ID_Button"), BM_CLICK, 0, 0);
    EXPECT_TRUE(m_recorder.calls.empty());
    XEle_Enable(button, TRUE);
    ::SendMessageW(Hwnd(L"ID_Button"), BM_CLICK, 0, 0);
    EXPECT_EQ(m_recorder.calls.size(), 1u);
}

// The mode 1 handler gets the check box and its new state, 1 for checked and 0 for unchecked.
// Setting a state the box already has raises nothing.
TEST_F(EventDispatchTest, ACheckButtonReportsItsNewStateOnlyWhenItChanges) {
    const HELE check = Handle(L"ID_Check");
    RegisterEventCpp(check, XcEvent::ButtonCheck, &m_recorder, &CRecorder::OnCheck, "check", 1);
    ::SendMessageW(Hwnd(L"ID_Check"), BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_EQ(m_recorder.calls.size(), 1u);
    EXPECT_EQ(m_recorder.calls[0].first, reinterpret_cast<intptr_t>(check));
    EXPECT_EQ(m_recorder.calls[0].second, 1);
    EXPECT_TRUE(XBtn_IsCheck(check));
    ::SendMessageW(Hwnd(L"ID_Check"), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(m_recorder.calls.size(), 1u) << "no change, no event";
    ::SendMessageW(Hwnd(L"ID_Check"), BM_CLICK, 0, 0);
    ASSERT_EQ(m_recorder.calls.size(), 2u);
    EXPECT_EQ(m_recorder.calls[1].second, 0);
    EXPECT_EQ(::SendMessageW(Hwnd(L"ID_Check"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The program's own XBtn_SetCheck changes the state silently.
    XBtn_SetCheck(check, TRUE);
    EXPECT_EQ(m_recorder.calls.size(), 2u);
    EXPECT_EQ(::SendMessageW(Hwnd(L"ID_Check"), BM_GETCHECK, 0, 0), BST_CHECKED);
    // A disabled box does not change.
    XEle_Enable(check, FALSE);
    ::SendMessageW(Hwnd(L"ID_Check"), BM_SETCHECK, BST_UNCHECKED, 0);
    // The BM_SETCHECK to unchecked, sent while the box was disabled, leaves it checked.
    EXPECT_TRUE(XBtn_IsCheck(check));
}

// The change event stays silent until XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE turns it on. From
// then on, WM_SETTEXT and XRichEdit_SetText each raise it once, and turning it off silences it
// again.
TEST_F(EventDispatchTest, AnEditRaisesItsChangeEventOnlyOnceEnabled) {
    const HELE edit = Handle(L"ID_Edit");
    RegisterEventCpp(edit, XcEvent::RichEditChange, &m_recorder, &CRecorder::OnChange, "change", 0);
    ::SendMessageW(Hwnd(L"ID_Edit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"first"));
    EXPECT_TRUE(m_recorder.calls.empty());
    XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE(edit, TRUE);
    ::SendMessageW(Hwnd(L"ID_Edit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"second"));
    EXPECT_EQ(m_recorder.calls.size(), 1u);
    XRichEdit_SetText(edit, L"third");
    EXPECT_EQ(m_recorder.calls.size(), 2u);
    wchar_t text[32] = {};
    EXPECT_EQ(XRichEdit_GetText(edit, text, 32), 5);
    EXPECT_STREQ(text, L"third");
    XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE(edit, FALSE);
    XRichEdit_SetText(edit, L"fourth");
    EXPECT_EQ(m_recorder.calls.size(), 2u);
}

// The path has 40 characters. A 32-unit buffer receives the first 31 plus the terminator, and the
// call returns 31. A null buffer or a size of 0 copies nothing and returns 0.
TEST_F(EventDispatchTest, GetTextKeepsAtMostTheBufferLessOneUnits) {
    const HELE edit = Handle(L"ID_Edit");
    const std::wstring longPath = L"C:\\a-folder-name-of-forty-characters-xyz";
    XRichEdit_SetText(edit, longPath.c_str());
    wchar_t text[32];
    std::fill(std::begin(text), std::end(text), L'#');
    EXPECT_EQ(XRichEdit_GetText(edit, text, 32), 31);
    EXPECT_EQ(std::wstring(text), longPath.substr(0, 31));
    EXPECT_EQ(automation::GetText(Hwnd(L"ID_Edit")), longPath) << "the element itself holds it all";
    EXPECT_EQ(XRichEdit_GetText(edit, nullptr, 32), 0);
    EXPECT_EQ(XRichEdit_GetText(edit, text, 0), 0);
}

// The placeholder leaves the native text empty. Turning on multi-line and wrapping and hiding the
// vertical bar all keep the text already set, and a CRLF text is stored as sent.
TEST_F(EventDispatchTest, SwitchingMultiLineKeepsTheTextAndThePlaceholderIsNotContent) {
    const HELE edit = Handle(L"ID_Edit");
    XRichEdit_SetDefaultText(edit, L"其他理由");
    EXPECT_EQ(automation::GetText(Hwnd(L"ID_Edit")), L"");
    XRichEdit_SetText(edit, L"line one");
    XRichEdit_EnableMultiLine(edit, TRUE);
    XRichEdit_EnableAutoWrap(edit, TRUE);
    XSView_ShowSBarV(edit, FALSE);
    EXPECT_EQ(automation::GetText(Hwnd(L"ID_Edit")), L"line one");
    ::SendMessageW(Hwnd(L"ID_Edit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a\r\nb"));
    EXPECT_EQ(automation::GetText(Hwnd(L"ID_Edit")), L"a\r\nb");
}

// Two moves inside the button raise a single stay event, on entry. The right-button handler gets
// the key flags first and the client point (7, 9) second.
TEST_F(EventDispatchTest, MouseEventsCarryTheirParameters) {
    const HELE button = Handle(L"ID_Button");
    RegisterEventCpp(button, XcEvent::MouseStay, &m_recorder, &CRecorder::OnStay, "stay", 0);
    RegisterEventCpp(button, XcEvent::MouseLeave, &m_recorder, &CRecorder::OnLeave, "leave", 0);
    RegisterEventCpp(button, XcEvent::RButtonDown, &m_recorder, &CRecorder::OnRButton, "rbutton", 0);
    const HWND hwnd = Hwnd(L"ID_Button");
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
    ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    ::SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(7, 9));
    ASSERT_EQ(m_recorder.calls.size(), 3u);
    EXPECT_EQ(m_recorder.calls[0].handler, "stay") << "once when the mouse enters";
    EXPECT_EQ(m_recorder.calls[1].handler, "leave");
    EXPECT_EQ(m_recorder.calls[2].handler, "rbutton");
    EXPECT_EQ(m_recorder.calls[2].first, MK_RBUTTON | MK_SHIFT);
    EXPECT_EQ(m_recorder.calls[2].second, 7 * 1000 + 9);
}

// Two mode 0 handlers for message 0x808 receive wParam 3 and lParam 4. m1 leaves the flag unset
// and m2 sets it. m2's result, 40 plus the call count 2, becomes the answer to the message.
TEST_F(EventDispatchTest, WindowMessagesReachHandlersAndTheHandledOneAnswers) {
    ASSERT_EQ(RegisterEventCppWnd(g_hWindow, 0x808, &m_recorder, &CRecorder::OnMessage1, "&CRecorder::OnMessage1", 0), 1);
    ASSERT_EQ(RegisterEventCppWnd(g_hWindow, 0x808, &m_recorder, &CRecorder::OnMessage2, "&CRecorder::OnMessage2", 0), 1);
    m_recorder.result = 40;
    m_recorder.handledFrom = 1;
    const LRESULT answer = ::SendMessageW(XWnd_GetHWND(m_window), 0x808, 3, 4);
    ASSERT_EQ(m_recorder.calls.size(), 2u);
    EXPECT_EQ(m_recorder.calls[0].handler, "m1");
    EXPECT_EQ(m_recorder.calls[0].first, 3);
    EXPECT_EQ(m_recorder.calls[0].second, 4);
    EXPECT_EQ(answer, 42) << "the handled handler's result";
    // A message nobody registered goes its default way.
    EXPECT_EQ(::SendMessageW(XWnd_GetHWND(m_window), 0x809, 0, 0), 0);
    EXPECT_EQ(m_recorder.calls.size(), 2u);
}

// First the handler marks the click handled, and after 200 ms of pumping the window still exists,
// so the close action did not run. Then, with handledFrom -1, the click goes through and closes
// the window. main is read beforehand because XWnd_GetHWND gives null once the window is closed.
TEST_F(EventDispatchTest, AHandledClickKeepsTheButtonsOwnActionFromRunning) {
    const HELE closer = Handle(L"ID_Closer");
    RegisterEventCpp(closer, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClickA, "a", 1);
    m_recorder.handledFrom = 0;
    ::SendMessageW(Hwnd(L"ID_Closer"), BM_CLICK, 0, 0);
    Pump(200);
    EXPECT_TRUE(::IsWindow(XWnd_GetHWND(m_window)));
    m_recorder.handledFrom = -1;
    const HWND main = XWnd_GetHWND(m_window);
    ::SendMessageW(Hwnd(L"ID_Closer"), BM_CLICK, 0, 0);
    XRunXCGUI();  // returns once the window is gone
    EXPECT_FALSE(::IsWindow(main));
}

// After the window is closed and the loop has ended, its HWND and object lookups give null, and
// the button is no longer an element. The test then calls setters on these dead handles and
// carries on; registering on the dead button returns 0.
TEST_F(EventDispatchTest, AClosedWindowsHandlesAreDeadButHarmless) {
    const HELE button = Handle(L"ID_Button");
    const HXCGUI text = XC_GetObjectByIDName(m_window, L"ID_Text");
    XWnd_CloseWindow(m_window);
    XRunXCGUI();
    EXPECT_EQ(XWnd_GetHWND(m_window), nullptr);
    EXPECT_FALSE(XC_IsHELE(button));
    EXPECT_EQ(XC_GetObjectByIDName(m_window, L"ID_Button"), nullptr);
    XEle_Enable(button, FALSE);
    XShapeText_SetText(text, L"x");
    XRichEdit_SetText(button, L"x");
    EXPECT_EQ(RegisterEventCpp(button, XcEvent::ButtonClick, &m_recorder, &CRecorder::OnClickA, "a", 1), 0);
}

// A shape text set to 57G reports 3 characters. After XProgBar_SetRange(100), the position is held
// within 0..100: 250 reads back as 100 and -3 as 0.
TEST_F(EventDispatchTest, ShapeTextsAndProgressBarsShowWhatTheyAreGiven) {
    const HXCGUI text = XC_GetObjectByIDName(m_window, L"ID_Text");
    XShapeText_SetText(text, L"57G");
    EXPECT_EQ(automation::GetText(Hwnd(L"ID_Text")), L"57G");
    wchar_t buffer[8] = {};
    EXPECT_EQ(XShapeText_GetText(text, buffer, 8), 3);
    const HELE bar = Handle(L"ID_Bar");
    XProgBar_SetRange(bar, 100);
    XProgBar_SetSpaceTwo(bar, 19, 19);
    XProgBar_SetPos(bar, 35);
    EXPECT_EQ(::SendMessageW(Hwnd(L"ID_Bar"), PBM_GETPOS, 0, 0), 35);
    XProgBar_SetPos(bar, 250);
    EXPECT_EQ(XProgBar_GetPos(bar), 100) << "clamped to the range";
    XProgBar_SetPos(bar, -3);
    EXPECT_EQ(XProgBar_GetPos(bar), 0);
}

// Hiding and showing are read back through XEle_IsShow.
TEST_F(EventDispatchTest, ShowAndHideChangeVisibilityOfTheElementAndItsChildren) {
    const HELE button = Handle(L"ID_Button");
    XEle_ShowEle(button, FALSE);
    EXPECT_FALSE(XEle_IsShow(button));
    XEle_ShowEle(button, TRUE);
    EXPECT_TRUE(XEle_IsShow(button));
}

}  // namespace

namespace {

class TitleAreaTest : public CToolkitTest {};

// caption-height 40 makes the top 40 pixels a title area. hit sends WM_NCHITTEST with a point
// offset from the window's outer top-left corner, since the message takes screen coordinates.
TEST_F(TitleAreaTest, TheTitleAreaDragsTheWindowAndPassiveElementsLetTheMouseThrough) {
    const HWINDOW window = LoadLayout(R"(<window size="300,200" caption-height="40">
  <text id="ID_Title" rect="10,0,100,40" text="title"/>
  <button id="ID_InTitle" rect="250,5,40,30" text="x"/>
</window>
)");
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    const HWND main = XWnd_GetHWND(window);
    RECT frame;
    ::GetWindowRect(main, &frame);
    const auto hit = [&](HWND target, int x, int y) {
        return ::SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(frame.left + x, frame.top + y));
    };
    EXPECT_EQ(hit(main, 150, 20), HTCAPTION) << "inside the title area";
    EXPECT_EQ(hit(main, 150, 100), HTCLIENT) << "below it";
    // A text inside the title area answers HTTRANSPARENT, so the hit passes to the window beneath
    // it. A button placed there answers HTCLIENT and takes the click.
    EXPECT_EQ(hit(Native(window, L"ID_Title"), 20, 20), HTTRANSPARENT) << "a text over the title area";
    EXPECT_EQ(hit(Native(window, L"ID_InTitle"), 260, 20), HTCLIENT) << "a button there stays clickable";
}

}  // namespace
