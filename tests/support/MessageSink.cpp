// Hidden test window that receives the service client's messages; see
// MessageSink.h.
#include "tests/support/MessageSink.h"

#include <algorithm>
#include <exception>

namespace {
constexpr wchar_t kSinkClass[] = L"TavrinTestMessageSink";
}

CMessageSink::CMessageSink() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CMessageSink::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSinkClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly when already registered
    m_hWindow = ::CreateWindowExW(0, kSinkClass, L"sink", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ::SetWindowLongPtrW(m_hWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CMessageSink::~CMessageSink() {
    if (m_hWindow) {
        ::SetWindowLongPtrW(m_hWindow, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hWindow);
    }
}

int CMessageSink::Count(UINT message) const {
    const auto found = m_counts.find(message);
    return found == m_counts.end() ? 0 : found->second;
}

LRESULT CALLBACK CMessageSink::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* sink = reinterpret_cast<CMessageSink*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (sink && message >= WM_USER && message <= 0x7FFF) {
        try {
            if (sink->m_handler) sink->m_handler(message);
            ++sink->m_counts[message];
        } catch (const std::exception&) {
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool CMessageSink::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        // PeekMessage also delivers messages sent from other threads.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50));
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
}
