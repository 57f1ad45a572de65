// Hover, press, capture and the mouse events of push buttons, check buttons
// and edits; Space and Enter click a focused button.
#include "ui/toolkit/InteractiveElement.h"

#include "ui/toolkit/WindowObject.h"

#include <windowsx.h>

namespace xcgui {

bool CInteractiveElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_MOUSEMOVE:
        if (!m_bHover) {
            m_bHover = true;
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&track);
            Invalidate();
            DispatchElementEvent(*this, XcEvent::MouseStay, 0, 0);
        }
        *result = 0;
        return true;
    case WM_MOUSELEAVE:
        m_bHover = false;
        Invalidate();
        DispatchElementEvent(*this, XcEvent::MouseLeave, 0, 0);
        *result = 0;
        return true;
    case WM_RBUTTONDOWN: {
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        DispatchElementEvent(*this, XcEvent::RButtonDown, static_cast<intptr_t>(wParam),
                             reinterpret_cast<intptr_t>(&point));
        *result = 0;
        return true;
    }
    case WM_LBUTTONDOWN:
        m_bPressed = true;
        // Like a standard button: a click takes the focus, shown without a
        // ring until the keyboard is used.
        if (m_pWindow != nullptr) m_pWindow->m_bFocusVisible = false;
        if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
        ::SetCapture(m_hWnd);
        Invalidate();
        *result = 0;
        return true;
    case WM_LBUTTONUP: {
        const bool wasPressed = m_bPressed;
        m_bPressed = false;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        Invalidate();
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (wasPressed && ::PtInRect(&client, point) && ::IsWindowEnabled(m_hWnd)) OnClick();
        *result = 0;
        return true;
    }
    case WM_CAPTURECHANGED:
        if (m_bPressed) {
            m_bPressed = false;
            Invalidate();
        }
        return false;
    case WM_ENABLE:
        if (wParam == FALSE) {
            m_bHover = false;
            m_bPressed = false;
        }
        Invalidate();
        return false;
    case WM_GETDLGCODE:
        *result = DLGC_BUTTON;
        return true;
    default:
        return false;
    }
}

bool CInteractiveElement::OnKey(UINT virtualKey) {
    if (virtualKey != VK_SPACE && virtualKey != VK_RETURN) return false;
    // Enter on a check box is the page's default button's, as in dialogs.
    if (virtualKey == VK_RETURN && Kind() == ObjectKind::CheckButton) return false;
    // A key that still reaches an element of a page just hidden is not for it.
    if (!::IsWindowVisible(m_hWnd)) return false;
    if (m_pWindow != nullptr) m_pWindow->m_bFocusVisible = true;
    if (::IsWindowEnabled(m_hWnd)) OnClick();
    return true;
}

}  // namespace xcgui
