// The repair at start-up; see RepairWindow.h.
#include "system/RepairWindow.h"

#include "system/DiagnosticLog.h"
#include "system/UniqueHandle.h"
#include "system/WorkerThread.h"

#include <atomic>
#include <memory>
#include <type_traits>

namespace {

// RegisterClassExW's result is not checked, so a second call, which finds the class already
// registered, still creates its window from the existing class.
constexpr wchar_t kRepairWindowClass[] = L"TavrinIP.Repair";
constexpr int kWindowWidth = 420;
constexpr int kWindowHeight = 120;
// Inset of the centred text on every side of the client area: the label is the client width and
// height minus twice this.
constexpr int kTextMargin = 16;

// Deleter for the unique_ptr in RepairInterruptedSetup, so the window is destroyed on every
// return; a null HWND from a failed creation is skipped.
struct CWindowDestroyer {
    void operator()(HWND window) const noexcept {
        if (window != nullptr) ::DestroyWindow(window);
    }
};

// Closing it is not offered: the repair must finish.
LRESULT CALLBACK RepairWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // Swallowing WM_CLOSE keeps DefWindowProcW from destroying the window on Alt+F4; the style has
    // no WS_SYSMENU, so there is no close box either.
    if (message == WM_CLOSE) return 0;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateRepairWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = RepairWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_WAIT);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kRepairWindowClass;
    ::RegisterClassExW(&windowClass);
    // Centred on the primary screen: a 1920-pixel-wide screen gives x = (1920 - 420) / 2 = 750.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    HWND window = ::CreateWindowExW(WS_EX_TOPMOST, kRepairWindowClass, kRepairWindowTitle,
                                    WS_POPUP | WS_CAPTION | WS_BORDER, x, y, kWindowWidth, kWindowHeight, nullptr,
                                    nullptr, windowClass.hInstance, nullptr);
    // A failed window is not an error: the caller holds null and still pumps messages until the
    // worker ends.
    if (window == nullptr) return nullptr;
    RECT client{};
    ::GetClientRect(window, &client);
    ::CreateWindowExW(0, L"STATIC", kRepairWindowText, WS_CHILD | WS_VISIBLE | SS_CENTER, kTextMargin, kTextMargin,
                      client.right - 2 * kTextMargin, client.bottom - 2 * kTextMargin, window, nullptr,
                      windowClass.hInstance, nullptr);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    return window;
}

}  // namespace

SetupRecovery RepairInterruptedSetup(bool showWindow) noexcept {
    if (!HasInterruptedSetup()) return SetupRecovery::NothingToDo;
    LogDiagnostic(L"repairing an interrupted setup before anything else\n");
    if (!showWindow) return RecoverInterruptedSetup();
    // Incomplete is only a starting value; it is read only after the worker's thread has ended.
    std::atomic<SetupRecovery> outcome{SetupRecovery::Incomplete};
    // The lambda holds `outcome` by reference, which is why every path below waits for the thread
    // before returning.
    CUniqueHandle worker = StartWorkerThread([&outcome] { outcome.store(RecoverInterruptedSetup()); });
    // With no worker thread, the repair runs here, blocking and without a window.
    if (!worker) return RecoverInterruptedSetup();
    std::unique_ptr<std::remove_pointer_t<HWND>, CWindowDestroyer> window(CreateRepairWindow());
    // The window stays answered while the worker renames and deletes.
    HANDLE waitOn = worker.get();
    for (;;) {
        // Wakes either when the worker's handle is signalled or when new input reaches this
        // thread's queue.
        const DWORD woke = ::MsgWaitForMultipleObjects(1, &waitOn, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) {
            // The worker holds `outcome`: it must end before this returns.
            ::WaitForSingleObject(waitOn, INFINITE);
            break;
        }
        // The whole queue is drained, because the wait wakes only for messages that arrived since
        // the last check, and leftovers would sit unanswered.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // Reached only after the worker has ended, so its store is complete.
    return outcome.load();
}
