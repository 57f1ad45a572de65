// The top-level skinned window: borderless, with its own title area that
// drags the window, Alt+F4 through the system menu, window messages
// delivered to records registered with _XWnd_RegEvent, its DPI, and the
// keyboard navigation between its elements.
#include "ui/toolkit/WindowObject.h"

#include "ui/toolkit/ButtonElement.h"
#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Toolkit.h"

#include "system/UniqueHandle.h"

#include <windowsx.h>

#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace xcgui {

int DpiOfWindow(HWND window) noexcept {
    // GetDpiForWindow exists from Windows 10 1607 on; older systems have one
    // DPI for the whole screen.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto s_getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (s_getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = s_getDpiForWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    const CWindowDc screen(window);
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? dpi : 96;
}

CWindowObject::CWindowObject() noexcept : CObject(ObjectKind::Window) {
    m_pWindow = this;
    m_style.bg = 0xFFFFFFFF;
    m_style.border = 0xFFD0D5DC;
    m_style.nBorderWidth = CStyle().nBorderWidth;
}

AttributeResult CWindowObject::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"title")) {
        m_strTitle = attribute.Value();
        return AttributeResult::Applied;
    }
    if (attribute.Is(L"size")) {
        int w = 0;
        int h = 0;
        if (!ParseIntPair(attribute.Value(), &w, &h) || w < 100 || h < 60 || w > 4000 || h > 4000) {
            return attribute.Refuse(L"width,height from 100,60 to 4000,4000");
        }
        m_nWidth = w;
        m_nHeight = h;
        return AttributeResult::Applied;
    }
    if (attribute.Is(L"caption-height")) {
        int number = 0;
        if (!ParseInt(attribute.Value(), &number) || number < 0 || number > 400) return attribute.Refuse(L"0 to 400");
        m_nCaptionHeight = number;
        return AttributeResult::Applied;
    }
    // The window's place is the screen's, sized by "size".
    if (attribute.Is(L"rect")) return AttributeResult::NotKnown;
    return CObject::ApplyAttribute(attribute);
}

std::wstring CWindowObject::MissingAttribute() const {
    return m_nWidth > 0 && m_nHeight > 0 ? std::wstring() : L"size";
}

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
    // The window's DPI is known once it exists: size it and centre it again
    // before the elements are made at that DPI.
    m_nDpi = DpiOfWindow(created);
    if (m_nDpi != 96) {
        const int width = Px(m_nWidth);
        const int height = Px(m_nHeight);
        ::SetWindowPos(created, nullptr, work.left + (work.right - work.left - width) / 2,
                       work.top + (work.bottom - work.top - height) / 2, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return CreateNative(nullptr, instance);
}

void CWindowObject::ApplyDpi(int dpi) {
    if (dpi <= 0) return;
    m_nDpi = dpi;
    ForEach([](CObject& object) { object.OnDpiChanged(); });
    ApplyLayout();
    Invalidate();
}

CObject* CWindowObject::FocusedElement() {
    const HWND focus = ::GetFocus();
    if (focus == nullptr) return nullptr;
    CObject* found = nullptr;
    ForEach([&](CObject& object) {
        if (found == nullptr && object.IsFocusable() && object.Hwnd() != nullptr &&
            (object.Hwnd() == focus || ::IsChild(object.Hwnd(), focus))) {
            found = &object;
        }
    });
    return found;
}

void CWindowObject::MoveFocus(bool backwards) {
    // IsWindowVisible also says hidden for the elements of a hidden page.
    std::vector<CObject*> stops;
    ForEach([&](CObject& object) {
        if (object.IsFocusable() && object.Hwnd() != nullptr && ::IsWindowVisible(object.Hwnd()) &&
            ::IsWindowEnabled(object.Hwnd())) {
            stops.push_back(&object);
        }
    });
    if (stops.empty()) return;
    CObject* current = FocusedElement();
    size_t next = backwards ? stops.size() - 1 : 0;
    for (size_t i = 0; i < stops.size(); ++i) {
        if (stops[i] != current) continue;
        next = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
        break;
    }
    m_bFocusVisible = true;
    ::SetFocus(stops[next]->Hwnd());
    stops[next]->Invalidate();
}

namespace {

// Each page may name its own default button: the one that counts is on
// the page that shows.
bool IsLive(const CObject& object) {
    return object.Hwnd() != nullptr && ::IsWindowVisible(object.Hwnd()) && ::IsWindowEnabled(object.Hwnd());
}

}  // namespace

bool CWindowObject::HandleNavigationKey(UINT virtualKey) {
    if (IsDead()) return false;
    CInteractiveElement* target = nullptr;
    switch (virtualKey) {
    case VK_TAB:
        MoveFocus(::GetKeyState(VK_SHIFT) < 0);
        return true;
    case VK_ESCAPE:
        // What the window's close control does on this page, handlers included.
        ForEach([&](CObject& object) {
            if (target == nullptr && object.Kind() == ObjectKind::Button && IsLive(object) &&
                static_cast<CButtonElement&>(object).m_action == ButtonAction::Close) {
                target = static_cast<CInteractiveElement*>(&object);
            }
        });
        break;
    case VK_RETURN:
        // The focused button has taken Enter already: this is the page's default.
        ForEach([&](CObject& object) {
            if (target == nullptr && object.m_bDefault && object.Kind() == ObjectKind::Button && IsLive(object)) {
                target = static_cast<CInteractiveElement*>(&object);
            }
        });
        break;
    default:
        return false;
    }
    if (target == nullptr) return false;
    m_bFocusVisible = true;
    target->OnClick();
    return true;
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
        *result = hit == HTCLIENT && point.y >= 0 && point.y < Px(m_nCaptionHeight) ? HTCAPTION : hit;
        return true;
    }
    case WM_DPICHANGED: {
        // Moved to a screen of another DPI (or its scale changed): lay out
        // again and take the rectangle the system suggests.
        ApplyDpi(LOWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        if (suggested != nullptr) {
            ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        *result = 0;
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
    // Unregistered first, under the registry's lock: XWnd_GetHWND may run on
    // any thread, and reads the native handle only of a registered window.
    // The object itself lives on among the dead windows.
    CToolkit::Get().OnWindowDestroyed(*this);
    CObject::OnNativeDestroyed();
}

}  // namespace xcgui
