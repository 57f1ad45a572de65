// Drives the skinned windows of a running installer or uninstaller from
// another process, through the toolkit's automation contract: every element
// with an ID is a child window whose "XCGUI.Id" property is a global atom
// naming the ID; standard messages click, tick, type and read them.
// Every wait polls with a timeout; nothing here waits forever.
#pragma once

#include "system/UniqueHandle.h"
#include "tests/support/Polling.h"

#include <functional>
#include <string>
#include <vector>

namespace automation {

inline constexpr wchar_t kMainWindowClass[] = L"XCGUI.Window";

// Waits for a visible top-level toolkit window. title: exact native title, or
// empty for any; processId: that process only, or 0 for any. Null on timeout.
HWND FindMainWindow(const std::wstring& title, DWORD processId, DWORD timeoutMs);

// The child window of mainWindow whose ID is id; null when there is none.
HWND FindElement(HWND mainWindow, const std::wstring& id);
// The ID of an element window; empty for windows without one.
std::wstring ElementId(HWND element);
// All IDs of the window's elements, in child-window order.
std::vector<std::wstring> ElementIds(HWND mainWindow);

// BM_CLICK. wait: return after the handler ran (bounded by 10 s); otherwise
// posted, for clicks that open a modal dialog. False when not delivered.
bool Click(HWND element, bool wait = true);
// BM_SETCHECK (raises the check event like a click); BM_GETCHECK: 1, 0, or
// -1 when the element does not answer.
bool SetCheck(HWND element, bool checked);
int GetCheck(HWND element);
// WM_SETTEXT / WM_GETTEXT across processes.
bool SetText(HWND element, const std::wstring& text);
std::wstring GetText(HWND element);
bool IsVisible(HWND element);
bool IsEnabled(HWND element);
// PBM_GETPOS of a progress bar; -1 when it does not answer.
int ProgressPos(HWND element);
// Screen rectangle of a window.
RECT WindowRect(HWND window);

// Keyboard. The window that has the keyboard focus in the thread of window
// (GetGUIThreadInfo works across processes); null when none has.
HWND FocusWindow(HWND window);
// The ID of the element that holds the focus (an edit's inner system control
// counts as its element); empty when the focus is elsewhere or on an element
// without an ID.
std::wstring FocusedElementId(HWND mainWindow);
// One key press as keyboard input arrives: WM_KEYDOWN and WM_KEYUP posted to
// the focus window of mainWindow's thread, or to mainWindow when none has
// the focus. Returns once posted; the caller waits for the effect.
bool PressKey(HWND mainWindow, UINT virtualKey);
// Presses Tab until the element id has the focus (at most maxPresses); each
// press waits for the focus to move. The IDs passed on the way (empty for
// elements without one) go to *visited when given.
bool TabTo(HWND mainWindow, const std::wstring& id, int maxPresses = 12, std::vector<std::wstring>* visited = nullptr);

using testsupport::WaitFor;

// The visible message box (dialog class "#32770") of `processId` whose
// caption is `caption`; null when none appeared within the timeout.
HWND FindMessageBox(DWORD processId, const std::wstring& caption, DWORD timeoutMs);
// The message of a message box: its static control 0xFFFF.
std::wstring MessageBoxText(HWND box);

// Posts a flip of the check element `check` and waits until it shows, then
// flips it back: the positive sign that every message posted to its thread
// before (a close, a finished job's report) has been handled and the window
// is still there. False when the flip never showed (the window is gone or
// does not answer).
bool PostedRoundTrip(HWND check, DWORD timeoutMs);

// A program started for a test; terminated on destruction if still running.
class CStartedProgram {
public:
    CStartedProgram() = default;
    ~CStartedProgram();
    CStartedProgram(const CStartedProgram&) = delete;
    CStartedProgram& operator=(const CStartedProgram&) = delete;

    // Starts path in workingFolder (its own folder when empty). When output
    // is given, the program's standard output and error are collected there
    // (read by WaitForExit).
    bool Start(const std::wstring& path, const std::wstring& workingFolder = L"", bool captureOutput = false);
    // The same with `arguments` after the quoted program path, as written.
    bool StartWithArguments(const std::wstring& path, const std::wstring& arguments,
                            const std::wstring& workingFolder = L"", bool captureOutput = false);
    DWORD ProcessId() const { return m_processId; }
    bool IsRunning() const;
    // Waits for the end; false on timeout. *exitCode and the captured output
    // are set when it ended.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    const std::string& Output() const { return m_output; }
    // Waits until the program and every process it started (its job) have
    // ended: the sign that nothing of it can still act. False on timeout, or
    // when the program could not be put into a job of its own.
    bool WaitForAllEnded(DWORD timeoutMs) const;
    void Terminate();

private:
    void DrainOutput(DWORD timeoutMs);
    CUniqueHandle m_process;
    CUniqueHandle m_job;  // the program and its children
    CUniqueHandle m_outputRead;
    DWORD m_processId = 0;
    std::string m_output;
};

// A top-level window that a program had while it ran.
struct CSeenWindow {
    HWND window = nullptr;
    std::wstring className;
    std::wstring title;
    bool visible = false;  // visible at least once when it was looked at
};

// Lists the top-level windows (EnumWindows) of `program`'s process again and
// again, as fast as the listing goes, until the program has ended or
// `timeoutMs` has passed; returns every window seen, once each. `ended` is
// set when the program ended, with its exit code in `exitCode`. Message-only
// windows (HWND_MESSAGE) are not top-level and are never listed.
// `eachRound`, when given, runs after every listing (a test's own checks).
std::vector<CSeenWindow> WatchWindowsUntilExit(CStartedProgram& program, DWORD timeoutMs, bool* ended,
                                               DWORD* exitCode, const std::function<void()>& eachRound = nullptr);

// One line per window for an assertion message: class, title, and whether
// it was ever seen visible.
std::string DescribeWindows(const std::vector<CSeenWindow>& windows);

// Starts the helper FileHolder.exe (beside the test program) into `holder`:
// it opens `heldFile` without sharing and keeps it open, and creates
// `readyMarker` once it holds it. False when the program could not start.
bool StartFileHolder(CStartedProgram& holder, const std::wstring& heldFile, const std::wstring& readyMarker);

}  // namespace automation
