// A window that only receives messages: the silent setups have no window of
// their own, but their workers report by window messages, as the wizards'
// do. Its parent is HWND_MESSAGE, so it is never shown and EnumWindows does
// not list it among the top-level windows.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class CMessageOnlyWindow {
public:
    // Gets every message first; true when it handled it (the window procedure
    // then returns 0), false to leave it to DefWindowProcW. Must not throw.
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

    CMessageOnlyWindow() = default;
    CMessageOnlyWindow(const CMessageOnlyWindow&) = delete;
    CMessageOnlyWindow& operator=(const CMessageOnlyWindow&) = delete;
    ~CMessageOnlyWindow();

    // Creates the window on the calling thread, which must pump its messages
    // (PumpMessagesUntil). False, after a log line, when it could not be made.
    bool Create(Handler handler) noexcept;

    HWND get() const noexcept { return m_hWindow; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    HWND m_hWindow = nullptr;
    Handler m_handler;
};

// Dispatches the calling thread's posted and sent messages until `done()`
// is true or `deadline` (a GetTickCount64 value) has passed. It also wakes
// when one of the handles that `waitHandles()` names is signalled (at most
// MAXIMUM_WAIT_OBJECTS - 1; name only those not signalled yet), so that a
// worker's end is seen without polling. True when `done()` became true.
bool PumpMessagesUntil(const std::function<bool()>& done, const std::function<std::vector<HANDLE>()>& waitHandles,
                       ULONGLONG deadline) noexcept;
