// The member-function binding: argument order per arity and mode, the wrong
// mode's message box, IsSame, the record's fixed layout and ownership (a
// refused registration leaves nothing allocated; accepted ones are released
// with their window).
#include "tests/support/ToolkitTestSupport.h"

#include "ui/EventBinding.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

// Set by the registration test to the loaded window just before RegisterEventCppWnd is called with
// it, and null until then.
HWINDOW g_hWindow = nullptr;

// Live allocations of this program (the toolkit DLL allocates on its own).
static std::atomic<long> g_liveAllocations{0};

// Replaces global allocation for the whole test program. Each successful allocation raises
// g_liveAllocations and each non-null delete lowers it, so a test can compare the count before and
// after a step. A request of zero bytes asks malloc for one byte, so a distinct non-null pointer
// comes back. A failure throws std::bad_alloc, as this form of new must.
void* operator new(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    ++g_liveAllocations;
    return memory;
}
// The nothrow form counts only when malloc succeeds, and on failure it returns null instead of
// throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory != nullptr) ++g_liveAllocations;
    return memory;
}
// Deleting null leaves the count alone, which matches null never having been counted.
void operator delete(void* memory) noexcept {
    if (memory == nullptr) return;
    --g_liveAllocations;
    std::free(memory);
}
// The sized form forwards to the unsized one, so an object freed with a size still lowers the
// count exactly once.
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace {

// Handler target with member functions of arities one to three. Each call adds one to calls,
// replaces args with its arguments widened to intptr_t, and returns a value unique to the method
// (11, 22, 33 or 34). A test therefore sees both which method ran and what it received.
class CTarget {
public:
    std::vector<intptr_t> args;
    int calls = 0;
    int One(int* handled) {
        ++calls;
        args = {reinterpret_cast<intptr_t>(handled)};
        return 11;
    }
    int Two(HELE first, int* handled) {
        ++calls;
        args = {reinterpret_cast<intptr_t>(first), reinterpret_cast<intptr_t>(handled)};
        return 22;
    }
    int Three(HELE first, int second, int* handled) {
        ++calls;
        args = {reinterpret_cast<intptr_t>(first), second, reinterpret_cast<intptr_t>(handled)};
        return 33;
    }
    int ThreeMessage(unsigned int wParam, long lParam, int* handled) {
        ++calls;
        args = {static_cast<intptr_t>(wParam), lParam, reinterpret_cast<intptr_t>(handled)};
        return 34;
    }
};

// Made-up handles used only as distinct numbers, so the recorded args show which value landed in
// which position. kP1 and kP2 play the two event parameters.
const HELE kElement = reinterpret_cast<HELE>(0x1000);
const HELE kEventElement = reinterpret_cast<HELE>(0x2000);
const HWINDOW kWindow = reinterpret_cast<HWINDOW>(0x3000);
const intptr_t kP1 = 0x44;
const intptr_t kP2 = 0x55;

// Deduces the member-function type from the pointer, so each test can build a binding with an int
// result without spelling out the template arguments.
template <typename F>
bind_event_cpp_<int, CTarget, F> Bind(CTarget* target, F method) {
    return bind_event_cpp_<int, CTarget, F>(target, method);
}

// Answers the next "error" message box of this process and keeps its text.
class CMessageBoxWatcher {
public:
    // The polling thread starts at construction. m_thread is declared after m_stop and m_text, so
    // both already exist when Watch first reads them.
    CMessageBoxWatcher() : m_thread([this] { Watch(); }) {}
    ~CMessageBoxWatcher() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // Sets the stop flag and joins before reading m_text, so the thread no longer writes the
    // string while it is copied.
    std::string Text() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_text;
    }

private:
    // EnumWindows callback that skips windows of other processes, invisible windows, and any
    // window whose caption, read into 32 chars, is not exactly "error". On a match it stores the
    // window through parameter and returns FALSE to end the enumeration.
    static BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        char caption[32] = {};
        ::GetWindowTextA(window, caption, 32);
        if (process != ::GetCurrentProcessId() || std::string(caption) != "error" || !::IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    // Keeps the text of any child whose text begins with HandleEvent_cpp_Call; rfind at position 0
    // acts as a prefix test. Children are read into 128 chars, and a later match overwrites an
    // earlier one.
    static BOOL CALLBACK CollectText(HWND child, LPARAM parameter) {
        char text[128] = {};
        ::GetWindowTextA(child, text, 128);
        if (std::string(text).rfind("HandleEvent_cpp_Call", 0) == 0) *reinterpret_cast<std::string*>(parameter) = text;
        return TRUE;
    }
    // Polls every 20 ms for up to 10 s. When it finds the box, it copies the message, posts IDOK
    // so the box closes, and returns, so each watcher answers at most one box. Otherwise it
    // returns when the deadline passes.
    void Watch() {
        const ULONGLONG end = ::GetTickCount64() + 10000;
        while (::GetTickCount64() < end) {
            HWND box = nullptr;
            ::EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&box));
            if (box != nullptr) {
                ::EnumChildWindows(box, &CollectText, reinterpret_cast<LPARAM>(&m_text));
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            if (m_stop && !m_text.empty()) return;
            ::Sleep(20);
        }
    }
    std::atomic<bool> m_stop{false};
    std::string m_text;
    std::thread m_thread;
};

// Mode 0 on an element and on a window both pass only the handled pointer; the mode and the event
// parameters are dropped.
TEST(EventBinding, OneArgumentHandlersTakeOnlyTheHandledFlag) {
    CTarget target;
    auto binding = Bind(&target, &CTarget::One);
    int handled = 0;
    EXPECT_EQ(binding.HandleEleEvent(0, kElement, kEventElement, 0, kP1, kP2, &handled), 11);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(&handled)}));
    EXPECT_EQ(binding.HandleWndEvent(0, kWindow, 0, kP1, kP2, &handled), 11);
    EXPECT_EQ(target.calls, 2);
}

// Two-argument handlers get p1 in mode 0 and the event source in mode 1. The source is the event
// element on an element and the window on a window.
TEST(EventBinding, TwoArgumentHandlersTakeTheFirstParameterOrTheEventSource) {
    CTarget target;
    auto binding = Bind(&target, &CTarget::Two);
    int handled = 0;
    const intptr_t flag = reinterpret_cast<intptr_t>(&handled);
    binding.HandleEleEvent(0, kElement, kEventElement, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{kP1, flag}));
    binding.HandleEleEvent(1, kElement, kEventElement, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(kEventElement), flag}));
    binding.HandleWndEvent(1, kWindow, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(kWindow), flag}));
}

// On an element, mode 0 gives (p1, p2), mode 1 gives (event element, p1) and mode 2 gives
// (element, event element). On a window the same modes give (p1, p2), (window, p1) and (window,
// window). The handled pointer is always last.
TEST(EventBinding, ThreeArgumentHandlersFollowTheModeTable) {
    CTarget target;
    auto binding = Bind(&target, &CTarget::Three);
    int handled = 0;
    const intptr_t flag = reinterpret_cast<intptr_t>(&handled);
    const auto element = reinterpret_cast<intptr_t>(kElement);
    const auto eventElement = reinterpret_cast<intptr_t>(kEventElement);
    const auto window = reinterpret_cast<intptr_t>(kWindow);

    EXPECT_EQ(binding.HandleEleEvent(0, kElement, kEventElement, 0, kP1, kP2, &handled), 33);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{kP1, kP2, flag}));
    binding.HandleEleEvent(1, kElement, kEventElement, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{eventElement, kP1, flag})) << "event element first, then p1";
    binding.HandleEleEvent(2, kElement, kEventElement, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{element, eventElement, flag}));
    binding.HandleWndEvent(0, kWindow, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{kP1, kP2, flag}));
    binding.HandleWndEvent(1, kWindow, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{window, kP1, flag})) << "the window first on a window";
    binding.HandleWndEvent(2, kWindow, 0, kP1, kP2, &handled);
    EXPECT_EQ(target.args, (std::vector<intptr_t>{window, window, flag})) << "the window twice";
}

struct CWrongMode {
    int arity;
    int mode;
    const char* text;
};

class WrongModeTest : public ::testing::TestWithParam<CWrongMode> {};

// For each arity and mode pair that the binding does not support, it shows an error box whose text
// names the arity, returns 0, calls no handler and leaves handled at 0.
TEST_P(WrongModeTest, ShowsTheErrorBoxAndCallsNoHandler) {
    CTarget target;
    int handled = 0;
    int result = -1;
    // Created before the call, so it is already polling when the box appears; Text below waits for
    // it to finish.
    CMessageBoxWatcher watcher;
    switch (GetParam().arity) {
    case 1:
        result = Bind(&target, &CTarget::One).HandleEleEvent(GetParam().mode, kElement, kEventElement, 0, kP1, kP2, &handled);
        break;
    case 2:
        result = Bind(&target, &CTarget::Two).HandleWndEvent(GetParam().mode, kWindow, 0, kP1, kP2, &handled);
        break;
    default:
        result = Bind(&target, &CTarget::Three).HandleEleEvent(GetParam().mode, kElement, kEventElement, 0, kP1, kP2, &handled);
        break;
    }
    EXPECT_EQ(watcher.Text(), GetParam().text);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(target.calls, 0);
    EXPECT_EQ(handled, 0);
}

// Arity one rejects mode 1, arity two rejects mode 2, and arity three rejects both mode 3 and a
// negative mode.
INSTANTIATE_TEST_SUITE_P(Cases, WrongModeTest,
                         ::testing::Values(CWrongMode{1, 1, "HandleEvent_cpp_Call a1"},
                                           CWrongMode{2, 2, "HandleEvent_cpp_Call a2"},
                                           CWrongMode{3, 3, "HandleEvent_cpp_Call a3"},
                                           CWrongMode{3, -1, "HandleEvent_cpp_Call a3"}));

// IsSame is true only for the same target object paired with the same member function, and a null
// binding compares unequal. GetMethod reports the size of the stored member pointer through its
// out parameter.
TEST(EventBinding, IsSameComparesTargetAndMemberFunction) {
    CTarget first;
    CTarget second;
    auto binding = Bind(&first, &CTarget::Two);
    auto same = Bind(&first, &CTarget::Two);
    auto otherTarget = Bind(&second, &CTarget::Two);
    auto otherMethod = Bind(&first, &CTarget::One);
    EXPECT_TRUE(binding.IsSame(&same));
    EXPECT_FALSE(binding.IsSame(&otherTarget));
    EXPECT_FALSE(binding.IsSame(&otherMethod));
    EXPECT_FALSE(binding.IsSame(nullptr));
    int size = 0;
    EXPECT_NE(binding.GetMethod(&size), nullptr);
    EXPECT_EQ(size, static_cast<int>(sizeof(&CTarget::Two)));
    EXPECT_EQ(binding.GetTarget(), &first);
}

// The record's size and field offsets are fixed at compile time, beside its
// declaration in ui/XCGUI.h; here the values a new record starts with.
TEST(EventBinding, ANewRecordHoldsItsModeAndNothingElse) {
    // A record built from a mode holds that mode, no binding, no extra and an empty name.
    xc_event record(2);
    EXPECT_EQ(record.mode, 2);
    EXPECT_EQ(record.binding, nullptr);
    EXPECT_EQ(record.extra, nullptr);
    EXPECT_STREQ(record.name, "");
}

TEST(EventBinding, HandlerNamesAreCopiedAndCutToTheField) {
    char field[260];
    // Filled with 'x', so the checks fail unless each copy writes its own terminator.
    std::fill(std::begin(field), std::end(field), 'x');
    event_binding::CopyHandlerName(field, nullptr);
    EXPECT_STREQ(field, "") << "a null name gives the empty text";
    event_binding::CopyHandlerName(field, "&CInstall::OnBtnClick");
    EXPECT_STREQ(field, "&CInstall::OnBtnClick");
    const std::string longName(400, 'n');
    event_binding::CopyHandlerName(field, longName.c_str());
    // A 400-character name keeps its first 259 characters, which leaves the last of the 260 bytes
    // for the terminator.
    EXPECT_EQ(std::string(field), longName.substr(0, 259));
}

// The count rises by three: the record and two bindings. Release must free all three, including
// the record itself, for the count to return to its start.
TEST(EventBinding, ReleaseFreesBindingExtraAndRecord) {
    CTarget target;
    const long before = g_liveAllocations;
    auto* record = new xc_event(1);
    record->binding = new bind_event_cpp_<int, CTarget, decltype(&CTarget::Two)>(&target, &CTarget::Two);
    record->extra = new bind_event_cpp_<int, CTarget, decltype(&CTarget::One)>(&target, &CTarget::One);
    EXPECT_EQ(g_liveAllocations - before, 3);
    record->Release();
    EXPECT_EQ(g_liveAllocations, before);
}

class RegistrationTest : public CToolkitTest {};

// Three registrations are each refused with 0: one on a null handle, one on a handle that names no
// object (also passed a null name), and one on a shape text. The unchanged allocation count shows
// that nothing was left behind.
TEST_F(RegistrationTest, ARefusedRegistrationLeavesNothingAllocated) {
    CTarget target;
    const HWINDOW window = LoadLayout("<window size=\"200,100\">\n  <text id=\"ID_Text\" rect=\"0,0,50,20\"/>\n</window>");
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    const HXCGUI shapeText = XC_GetObjectByIDName(window, L"ID_Text");
    const long before = g_liveAllocations;
    EXPECT_EQ(RegisterEventCpp(nullptr, 34, &target, &CTarget::Two, "&CTarget::Two", 1), 0);
    EXPECT_EQ(RegisterEventCpp(reinterpret_cast<HXCGUI>(0x1234), 34, &target, &CTarget::Two, nullptr, 1), 0);
    EXPECT_EQ(RegisterEventCpp(shapeText, 34, &target, &CTarget::Two, "&CTarget::Two", 1), 0) << "shape texts take no events";
    EXPECT_EQ(g_liveAllocations, before);
}

TEST_F(RegistrationTest, AcceptedRecordsAreReleasedWithTheirWindow) {
    CTarget target;
    const HWINDOW window = LoadLayout("<window size=\"200,100\">\n  <button id=\"ID_B\" rect=\"0,0,50,20\"/>\n</window>");
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    g_hWindow = window;
    const HELE button = XC_GetObjectByIDName(window, L"ID_B");
    // Reserved before the baseline is taken, so that assigning args inside the handler reuses this
    // storage and adds no allocation to the count.
    target.args.reserve(8);  // the handler's record of its arguments must not count
    const long before = g_liveAllocations;
    EXPECT_EQ(RegisterEventCpp(button, XcEvent::ButtonClick, &target, &CTarget::Two, "&CTarget::Two", 1), 1);
    EXPECT_EQ(RegisterEventCppWnd(g_hWindow, 0x808, &target, &CTarget::ThreeMessage, "&CTarget::ThreeMessage", 0), 1);
    // Each accepted registration adds one binding and one record.
    EXPECT_EQ(g_liveAllocations - before, 4) << "two bindings and two records, owned by the toolkit";
    // The registered message reaches its handler before the window goes.
    EXPECT_EQ(::SendMessageW(XWnd_GetHWND(window), 0x808, 7, 8), 0) << "not handled: the default answer";
    // ThreeMessage was registered in mode 0, so wParam 7 arrives as its first argument.
    EXPECT_EQ(target.args[0], 7);
    // Closing frees the window, and with it each record registered on the window and on its
    // button.
    CloseAll();
    EXPECT_EQ(g_liveAllocations, before) << "released through Release when the window was freed";
}

}  // namespace
