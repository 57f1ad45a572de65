// The top-level window: title, caption area, size, DPI, keyboard navigation
// between its elements and the window messages the program registers for.
#pragma once

#include "ui/toolkit/Object.h"

namespace xcgui {

class CWindowObject : public CObject {
public:
    CWindowObject() noexcept;
    AttributeResult ApplyAttribute(const CLayoutAttribute& attribute) override;
    std::wstring MissingAttribute() const override;
    std::wstring m_strTitle;
    int m_nCaptionHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nDpi = 96;
    std::wstring m_strLayoutFile;  // for diagnostics
    bool m_bFocusVisible = false;  // the keyboard was used: focused elements show their ring

    bool CreateTopLevel(HWND owner, HINSTANCE instance);
    CObject* FindById(const std::wstring& id);
    // Tab, Esc and Enter, whichever element (or none) has the focus. True
    // when the key was used.
    bool HandleNavigationKey(UINT virtualKey);
    // Focus moves: the next enabled, visible focusable element in layout
    // order (wrapping), or back with backwards.
    void MoveFocus(bool backwards);
    // The focused element of this window, or null.
    CObject* FocusedElement();
    // Sets the DPI and lays out again: placements, fonts, images.
    void ApplyDpi(int dpi);
    // Dispatches a registered window message. Returns true when a handler
    // set the handled flag; *result is that handler's result.
    bool DispatchMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    DWORD NativeStyle() const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnNativeDestroyed() noexcept override;
    bool Interactive() const override { return true; }
};

}  // namespace xcgui
