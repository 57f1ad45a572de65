// The top-level skinned window: borderless, with its own title area that
// drags the window, Alt+F4 through the system menu, and window messages
// delivered to records registered with _XWnd_RegEvent.
#include "ui/toolkit/Object.h"

#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Toolkit.h"

#include <windowsx.h>

namespace xcgui {

DWORD CWindowObject::NativeStyle() const {
    return WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
}

bool CWindowObject::CreateTopLevel(HWND owner, HINSTANCE instance) {
    RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - m_nWidth) / 2;
    const int y = work.top + (work.bottom - work.top - m_nHeight) / 2;
    const HWND created = ::CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, m_strTitle.c_str(), NativeStyle(), x, y,
                                           m_nWidth, m_nHeight, owner, nullptr, instance, this);
    if (created == nullptr) {
        ReportError(ApiFailure(L"CreateWindowExW", ::GetLastError()) + L" (main window)");
        return false;
    }
    return CreateNative(nullptr, instance);
}

CObject* CWindowObject::FindById(const std::wstring& id) {
    CObject* found = nullptr;
    ForEach([&](CObject& object) {
        if (found == nullptr && !object.m_strId.empty() && object.m_strId == id) found = &object;
    });
    return found;
}

bool CWindowObject::DispatchMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    for (xc_event* record : EventsFor(static_cast<int>(message))) {
        if (IsDead()) break;
        if (record == nullptr || record->binding == nullptr) continue;
        int handled = 0;
        const int answer = record->binding->HandleWndEvent(record->mode, Handle(), 0, static_cast<intptr_t>(wParam),
                                                           static_cast<intptr_t>(lParam), &handled);
        if (handled != 0) {
            *result = answer;
            return true;
        }
    }
    return false;
}

bool CWindowObject::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!IsDead() && DispatchMessageEvent(message, wParam, lParam, result)) return true;
    switch (message) {
    case WM_NCHITTEST: {
        const LRESULT hit = ::DefWindowProcW(m_hWnd, message, wParam, lParam);
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(m_hWnd, &point);
        *result = hit == HTCLIENT && point.y >= 0 && point.y < m_nCaptionHeight ? HTCAPTION : hit;
        return true;
    }
    case WM_NCCALCSIZE:
        // No frame at all: the client area is the whole window.
        if (wParam != FALSE) {
            *result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CWindowObject::OnNativeDestroyed() noexcept {
    CObject::OnNativeDestroyed();
    CToolkit::Get().OnWindowDestroyed(*this);
}

}  // namespace xcgui
