// The message-only window of the silent setups; see MessageOnlyWindow.h.
#include "system/MessageOnlyWindow.h"

#include "system/DiagnosticLog.h"

namespace {

// Runs a hidden message-only window that passes its messages to a handler, plus a pump that
// dispatches messages until a condition holds or a deadline passes. Create stores the handler,
// registers the shared class once per process, and passes `this` through CreateWindowExW.
// Procedure saves that pointer when WM_NCCREATE arrives and forwards later messages to the
// handler. PumpMessagesUntil waits on the given handles and the message queue together, so either
// one wakes it.
constexpr wchar_t kWindowClass[] = L"TavrinIP.SetupMessages";

}  // namespace

CMessageOnlyWindow::~CMessageOnlyWindow() {
    if (m_hWindow != nullptr) ::DestroyWindow(m_hWindow);
}

bool CMessageOnlyWindow::Create(Handler handler) noexcept {
    // A second Create on the same object fails instead of replacing the existing window.
    if (m_hWindow != nullptr) return false;
    try {
        m_handler = std::move(handler);
    } catch (...) {
        return false;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &CMessageOnlyWindow::Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // A second window of the process finds the class registered already.
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        LogDiagnostic(L"RegisterClassExW failed for the message window: " + SystemReasonText(::GetLastError()) + L"\n");
        return false;
    }
    m_hWindow = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), this);
    if (m_hWindow == nullptr) {
        LogDiagnostic(L"CreateWindowExW failed for the message window: " + SystemReasonText(::GetLastError()) + L"\n");
        return false;
    }
    return true;
}

LRESULT CALLBACK CMessageOnlyWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // WM_NCCREATE is the first message that carries lpCreateParams. Storing it in GWLP_USERDATA
    // lets every later call find the object; any message that arrives before it sees null and goes
    // to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CMessageOnlyWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_NCCREATE and WM_NCDESTROY always reach DefWindowProcW, so creation and destruction
    // complete normally. A handler that returns true ends the message with 0.
    if (self != nullptr && self->m_handler && message != WM_NCCREATE && message != WM_NCDESTROY) {
        if (self->m_handler(message, wParam, lParam)) return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool PumpMessagesUntil(const std::function<bool()>& done, const std::function<std::vector<HANDLE>()>& waitHandles,
                       ULONGLONG deadline) noexcept {
    try {
        while (!done()) {
            const ULONGLONG now = ::GetTickCount64();
            // `deadline` is an absolute GetTickCount64 value; false means it passed before done()
            // returned true.
            if (now >= deadline) return false;
            const ULONGLONG left = deadline - now;
            std::vector<HANDLE> handles = waitHandles ? waitHandles() : std::vector<HANDLE>();
            // MsgWaitForMultipleObjectsEx accepts at most MAXIMUM_WAIT_OBJECTS - 1 handles, so any
            // extra handles are dropped.
            if (handles.size() > MAXIMUM_WAIT_OBJECTS - 1) handles.resize(MAXIMUM_WAIT_OBJECTS - 1);
            // A timeout of INFINITE would never expire, so a longer remainder is capped one below
            // it; the loop then checks the deadline again.
            const DWORD timeout = left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
            // MWMO_INPUTAVAILABLE: a message already in the queue wakes it too.
            ::MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.empty() ? nullptr : handles.data(),
                                          timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            MSG message{};
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}
