// The automation library (see Automation.h).
#include "tests/support/Automation.h"

#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <commctrl.h>

namespace automation {
namespace {

// Drives another program's windows from a test as a user would: it finds a visible main window of
// class kMainWindowClass by process and title, finds child elements by the global atom each keeps
// in its "XCGUI.Id" property, and clicks, checks, types, reads and tabs through them with messages
// that give up after kSendTimeoutMs when the target hangs. CStartedProgram starts a program
// suspended and puts it in a new job object before resuming it, so its children can be awaited
// with it. It can also capture the program's stdout and stderr through one pipe, which DrainOutput
// empties. WatchWindowsUntilExit polls the top-level windows a started program owns until it ends
// or a deadline passes.
constexpr UINT kSendTimeoutMs = 10000;

// Criteria passed to EnumWindows through its LPARAM: processId 0 or an empty title matches any,
// and found stays null until a window matches.
struct CFindRequest {
    const std::wstring* title;
    DWORD processId;
    HWND found;
};

// Returning TRUE moves on to the next top-level window; returning FALSE stops the enumeration at
// the first match. The class name is read into 64 characters, so a longer name never compares
// equal.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM parameter) {
    auto* request = reinterpret_cast<CFindRequest*>(parameter);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (std::wstring(className) != kMainWindowClass || !::IsWindowVisible(window)) return TRUE;
    if (request->processId != 0) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != request->processId) return TRUE;
    }
    // The title is read into 256 characters, so a title of 256 or more never matches.
    if (!request->title->empty()) {
        wchar_t title[256] = {};
        ::GetWindowTextW(window, title, 256);
        if (*request->title != title) return TRUE;
    }
    request->found = window;
    return FALSE;
}

// SMTO_ABORTIFHUNG with the ten-second limit turns a hung or silent target into false instead of a
// blocked test; result is written only on success.
bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer)) return false;
    if (result != nullptr) *result = answer;
    return true;
}

}  // namespace

// Repeats the whole enumeration through WaitFor until a window matches or timeoutMs passes; null
// when none appeared.
HWND FindMainWindow(const std::wstring& title, DWORD processId, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor([&] {
        CFindRequest request{&title, processId, nullptr};
        ::EnumWindows(&MatchTopLevel, reinterpret_cast<LPARAM>(&request));
        found = request.found;
        return found != nullptr;
    }, timeoutMs, 50);
    return found;
}

// The property's handle-sized value holds the atom; 0 means the child has no id.
// GlobalGetAtomNameW returns the copied length, which is 0 on failure and so gives "".
std::wstring ElementId(HWND element) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(::GetPropW(element, L"XCGUI.Id")));
    if (atom == 0) return {};
    wchar_t name[256] = {};
    const UINT length = ::GlobalGetAtomNameW(atom, name, 256);
    return std::wstring(name, length);
}

namespace {

// EnumChildWindows also visits grandchildren, so ids at every depth are collected in enumeration
// order; children without an id are skipped.
BOOL CALLBACK CollectId(HWND child, LPARAM parameter) {
    std::wstring id = ElementId(child);
    if (!id.empty()) reinterpret_cast<std::vector<std::wstring>*>(parameter)->push_back(std::move(id));
    return TRUE;
}

struct CElementSearch {
    const std::wstring* id;
    HWND found;
};

// Stops at the first child in enumeration order, so of two elements with the same id only the
// first is found.
BOOL CALLBACK MatchId(HWND child, LPARAM parameter) {
    auto* search = reinterpret_cast<CElementSearch*>(parameter);
    if (ElementId(child) != *search->id) return TRUE;
    search->found = child;
    return FALSE;
}

}  // namespace

std::vector<std::wstring> ElementIds(HWND mainWindow) {
    std::vector<std::wstring> ids;
    ::EnumChildWindows(mainWindow, &CollectId, reinterpret_cast<LPARAM>(&ids));
    return ids;
}

HWND FindElement(HWND mainWindow, const std::wstring& id) {
    CElementSearch search{&id, nullptr};
    ::EnumChildWindows(mainWindow, &MatchId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posting returns at once, even when the click's handler runs a modal loop; sending returns only
// after the handler is done or the send times out.
bool Click(HWND element, bool wait) {
    if (element == nullptr) return false;
    if (!wait) return ::PostMessageW(element, BM_CLICK, 0, 0) != FALSE;
    return Send(element, BM_CLICK, 0, 0, nullptr);
}

bool SetCheck(HWND element, bool checked) {
    return element != nullptr && Send(element, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, nullptr);
}

// Returns -1 for a null element or a failed send; BST_INDETERMINATE reads as 0.
int GetCheck(HWND element) {
    DWORD_PTR state = 0;
    if (element == nullptr || !Send(element, BM_GETCHECK, 0, 0, &state)) return -1;
    return state == BST_CHECKED ? 1 : 0;
}

bool SetText(HWND element, const std::wstring& text) {
    return element != nullptr && Send(element, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), nullptr);
}

// The buffer holds one character more for the terminator that WM_GETTEXT writes; its answer counts
// characters without it. Example: length 5 gives a buffer of 6, copied is 5, and the text is
// resized to 5.
std::wstring GetText(HWND element) {
    if (element == nullptr) return {};
    DWORD_PTR length = 0;
    if (!Send(element, WM_GETTEXTLENGTH, 0, 0, &length)) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!Send(element, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied)) return {};
    text.resize(static_cast<size_t>(copied));
    return text;
}

bool IsVisible(HWND element) { return element != nullptr && ::IsWindowVisible(element) != FALSE; }

bool IsEnabled(HWND element) { return element != nullptr && ::IsWindowEnabled(element) != FALSE; }

int ProgressPos(HWND element) {
    DWORD_PTR position = 0;
    if (element == nullptr || !Send(element, PBM_GETPOS, 0, 0, &position)) return -1;
    return static_cast<int>(position);
}

RECT WindowRect(HWND window) {
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

// Focus belongs to the GUI thread that owns the window, so this asks that thread; null when the
// query fails or the thread has no focus.
HWND FocusWindow(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// Empty when the focus is on the main window itself or outside it. An Edit with focus reports its
// parent's id, the element that contains it.
std::wstring FocusedElementId(HWND mainWindow) {
    HWND focus = FocusWindow(mainWindow);
    if (focus == nullptr || focus == mainWindow || !::IsChild(mainWindow, focus)) return {};
    wchar_t className[32] = {};
    ::GetClassNameW(focus, className, 32);
    if (_wcsicmp(className, L"Edit") == 0) focus = ::GetParent(focus);
    return ElementId(focus);
}

// Posted straight to the focused window, not through the system input queue, so the window need
// not be in the foreground. The lParam carries repeat count 1 and the scan code from bit 16;
// key-up adds bit 30 (previously down) and bit 31 (released). Example: scan 0x0F gives down
// 0x000F0001 and up 0xC00F0001. If the key-down post fails, no key-up is posted.
bool PressKey(HWND mainWindow, UINT virtualKey) {
    HWND target = FocusWindow(mainWindow);
    if (target == nullptr) target = mainWindow;
    const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    const LPARAM up = down | (1 << 30) | (1u << 31);
    return ::PostMessageW(target, WM_KEYDOWN, virtualKey, down) && ::PostMessageW(target, WM_KEYUP, virtualKey, up);
}

bool TabTo(HWND mainWindow, const std::wstring& id, int maxPresses, std::vector<std::wstring>* visited) {
    // Keys reach a window once it has the keyboard focus: a window just shown
    // may not have been activated yet.
    WaitFor([&] { return FocusWindow(mainWindow) != nullptr; }, 10000);
    // Each press adds the id it landed on to visited, "" when the wait ran out with the focus on
    // no element. The loop returns true on reaching id and false after maxPresses presses, so
    // visited then holds maxPresses entries.
    for (int press = 0; press < maxPresses; ++press) {
        const HWND before = FocusWindow(mainWindow);
        if (!PressKey(mainWindow, VK_TAB)) return false;
        // With a single stop the focus stays where it is: give it a moment.
        // Between two elements the focus may rest on the window itself for a
        // moment under load: wait for it to reach an element, within the
        // same bound (a Tab that really lands nowhere still reads as "").
        WaitFor([&] { return FocusWindow(mainWindow) != before && !FocusedElementId(mainWindow).empty(); }, 2000);
        const std::wstring now = FocusedElementId(mainWindow);
        if (visited != nullptr) visited->push_back(now);
        if (now == id) return true;
    }
    return false;
}

// Walks every top-level dialog-class window whose caption is exactly caption, and keeps the first
// visible one that processId owns; this repeats until one is found or timeoutMs passes.
HWND FindMessageBox(DWORD processId, const std::wstring& caption, DWORD timeoutMs) {
    HWND box = nullptr;
    WaitFor(
        [&] {
            HWND candidate = nullptr;
            while ((candidate = ::FindWindowExW(nullptr, candidate, L"#32770", caption.c_str())) != nullptr) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(candidate, &owner);
                if (owner == processId && ::IsWindowVisible(candidate)) {
                    box = candidate;
                    return true;
                }
            }
            return false;
        },
        timeoutMs, 50);
    return box;
}

std::wstring MessageBoxText(HWND box) { return GetText(::GetDlgItem(box, 0xFFFF)); }

// Flips the check with a posted message, waits until GetCheck shows the flip, then sends the
// original state back. A true result means the program's queue has handled everything posted
// before the flip. Example: before 1 posts BST_UNCHECKED, waits for 0, then SetCheck(true).
bool PostedRoundTrip(HWND check, DWORD timeoutMs) {
    const int before = GetCheck(check);
    if (before < 0) return false;
    // Posted, not sent: it queues behind what the program posted itself.
    if (!::PostMessageW(check, BM_SETCHECK, before == 1 ? BST_UNCHECKED : BST_CHECKED, 0)) return false;
    const bool shown = WaitFor([&] { return GetCheck(check) == (before == 1 ? 0 : 1); }, timeoutMs);
    return shown && SetCheck(check, before == 1);
}

// A program still running when its object goes away is ended through Terminate.
CStartedProgram::~CStartedProgram() { Terminate(); }

bool CStartedProgram::Start(const std::wstring& path, const std::wstring& workingFolder, bool captureOutput) {
    return StartWithArguments(path, L"", workingFolder, captureOutput);
}

bool CStartedProgram::StartWithArguments(const std::wstring& path, const std::wstring& arguments,
                                         const std::wstring& workingFolder, bool captureOutput) {
    std::wstring folder = workingFolder;
    // With no working folder, the program starts in the folder of its path: "C:\a\b.exe" starts in
    // "C:\a".
    if (folder.empty()) folder = path.substr(0, path.find_last_of(L'\\'));
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    CUniqueHandle outputWrite;
    if (captureOutput) {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        // Both pipe ends are made inheritable, then the read end is made non-inheritable again, so
        // only the write end reaches the child. stdout and stderr share that one end.
        if (!::CreatePipe(m_outputRead.put(), outputWrite.put(), &inherit, 0)) return false;
        ::SetHandleInformation(m_outputRead.get(), HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outputWrite.get();
        startup.hStdError = outputWrite.get();
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info = {};
    // Suspended until it is in its job, so that every child it starts is too.
    const BOOL started = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, captureOutput,
                                          CREATE_SUSPENDED, nullptr, folder.c_str(), &startup, &info);
    // Only the child may hold the pipe's write end, or reading never ends.
    outputWrite.reset();
    if (!started) return false;
    // The thread handle is only needed for ResumeThread and is closed when this function returns.
    CUniqueHandle thread(info.hThread);
    m_process.reset(info.hProcess);
    m_processId = info.dwProcessId;
    m_job.reset(::CreateJobObjectW(nullptr, nullptr));
    // Without a job the program still runs and is resumed, but WaitForAllEnded then always returns
    // false.
    if (m_job && !::AssignProcessToJobObject(m_job.get(), m_process.get())) m_job.reset();
    ::ResumeThread(thread.get());
    return true;
}

// Polls the job's count of active processes, which covers the program and every child it started;
// false without a job or on timeout.
bool CStartedProgram::WaitForAllEnded(DWORD timeoutMs) const {
    if (!m_job) return false;
    return WaitFor(
        [&] {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            return ::QueryInformationJobObject(m_job.get(), JobObjectBasicAccountingInformation, &accounting,
                                               sizeof(accounting), nullptr) &&
                   accounting.ActiveProcesses == 0;
        },
        timeoutMs, 20);
}

bool CStartedProgram::IsRunning() const {
    return m_process && ::WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

// Peeking first keeps ReadFile from blocking on an empty pipe. Reading stops when time runs out,
// when the peek fails after the writer has gone, or when the pipe is empty and the process has
// ended.
void CStartedProgram::DrainOutput(DWORD timeoutMs) {
    if (!m_outputRead) return;
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    char buffer[4096];
    while (::GetTickCount64() < end) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_outputRead.get(), nullptr, 0, nullptr, &available, nullptr)) break;  // writer gone
        if (available == 0) {
            if (!IsRunning()) break;
            ::Sleep(10);
            continue;
        }
        DWORD read = 0;
        if (!::ReadFile(m_outputRead.get(), buffer, sizeof(buffer), &read, nullptr) || read == 0) break;
        m_output.append(buffer, read);
    }
}

// Draining may use the whole timeout, and the wait gets only what remains. Example: timeout 1000
// with 300 spent gives a 700 ms wait; 1200 spent gives 0, a single check. False while the program
// still runs; collected output stays in m_output.
bool CStartedProgram::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    if (!m_process) return false;
    const ULONGLONG start = ::GetTickCount64();
    DrainOutput(timeoutMs);
    const ULONGLONG spent = ::GetTickCount64() - start;
    const DWORD left = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
    if (::WaitForSingleObject(m_process.get(), left) != WAIT_OBJECT_0) return false;
    // Picks up whatever the program wrote just before it ended.
    DrainOutput(200);
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.get(), &code);
    if (exitCode != nullptr) *exitCode = code;
    return true;
}

// Exit code 99 marks a forced end, awaited up to five seconds. Only the process handle is released
// here; the job and the pipe's read end stay.
void CStartedProgram::Terminate() {
    if (!m_process) return;
    if (IsRunning()) {
        ::TerminateProcess(m_process.get(), 99);
        ::WaitForSingleObject(m_process.get(), 5000);
    }
    m_process.reset();
}

// Both variables need to hold only while Start runs, since the child takes its environment when it
// is created.
bool StartFileHolder(CStartedProgram& holder, const std::wstring& heldFile, const std::wstring& readyMarker) {
    // The holder reads both from its environment, inherited at its start.
    const testsupport::CScopedEnvironment file(L"TAVRIN_HELD_FILE", heldFile);
    const testsupport::CScopedEnvironment ready(L"TAVRIN_HELD_READY", readyMarker);
    return holder.Start(testsupport::TestProgramFolder() + L"\\FileHolder.exe");
}

namespace {

struct CWindowSearch {
    DWORD processId;
    std::vector<CSeenWindow>* seen;
};

// Windows are kept once per handle. Visibility is sticky: a window seen visible in any round stays
// visible. Class and title are taken from its first sighting only.
BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<CWindowSearch*>(search);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != wanted->processId) return TRUE;
    const bool visible = ::IsWindowVisible(window) != FALSE;
    for (CSeenWindow& known : *wanted->seen) {
        if (known.window == window) {
            known.visible = known.visible || visible;
            return TRUE;
        }
    }
    CSeenWindow found;
    found.window = window;
    found.visible = visible;
    wchar_t text[256] = {};
    ::GetClassNameW(window, text, 256);
    found.className = text;
    text[0] = L'\0';
    ::GetWindowTextW(window, text, 256);
    found.title = text;
    wanted->seen->push_back(found);
    return TRUE;
}

}  // namespace

// Each round lists the program's top-level windows, runs eachRound, then waits a millisecond for
// the exit, which also drains captured output. The deadline is checked only after a round, so even
// timeout 0 lists once; windows come back in the order first seen.
std::vector<CSeenWindow> WatchWindowsUntilExit(CStartedProgram& program, DWORD timeoutMs, bool* ended,
                                               DWORD* exitCode, const std::function<void()>& eachRound) {
    std::vector<CSeenWindow> seen;
    CWindowSearch search{program.ProcessId(), &seen};
    *ended = false;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!*ended) {
        ::EnumWindows(&CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
        if (eachRound) eachRound();
        // The program's end paces the listing: a millisecond's wait for it.
        *ended = program.WaitForExit(1, exitCode);
        if (!*ended && ::GetTickCount64() >= deadline) break;
    }
    return seen;
}

// One line per window, each starting with a newline so the text can be appended to a failure
// message; an empty list gives "".
std::string DescribeWindows(const std::vector<CSeenWindow>& windows) {
    std::string text;
    for (const CSeenWindow& window : windows)
        text += "\n  class \"" + testsupport::Narrow(window.className) + "\" title \"" +
                testsupport::Narrow(window.title) + "\"" + (window.visible ? " visible" : " hidden");
    return text;
}

}  // namespace automation
