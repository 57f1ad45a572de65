// The rich edit element: a box drawn by the toolkit around a borderless
// system EDIT control, with placeholder text, typed-text colour, multi-line
// and wrap switches, and the change event 161.
#pragma once

#include "ui/toolkit/InteractiveElement.h"

#include "system/UniqueHandle.h"

namespace xcgui {

class CRichEditElement : public CInteractiveElement {
public:
    CRichEditElement() noexcept;
    AttributeResult ApplyAttribute(const CLayoutAttribute& attribute) override;
    bool ResolveReferences(std::wstring* problem) override;

    // Sets the content; raises event 161 when raiseEvent and it is enabled.
    void SetContent(const std::wstring& text, bool raiseEvent);
    std::wstring Content() const;
    void SetPlaceholder(const std::wstring& text);
    void SetMultiLine(bool enable);
    void SetAutoWrap(bool enable);
    void SetVerticalScrollBar(bool show);
    void SetPlaceholderColor(Argb color);
    void SetInputColor(Argb color);
    void ApplyLayout() override;
    void OnDpiChanged() override;
    std::wstring AccessibleName() const override;
    HWND InnerWindow() const noexcept { return m_hInner; }
    // Typing goes to the system control; the box itself only navigates.
    bool OnKey(UINT) override { return false; }

    std::wstring m_strPlaceholder;
    // The id of the text beside the box that says what belongs in it: the
    // name a screen reader gives the box. Without one, the placeholder is.
    std::wstring m_strLabelId;
    bool m_bChangeEvent = false;
    bool m_bMultiLine = false;
    bool m_bAutoWrap = true;
    bool m_bScrollBarV = false;

protected:
    void OnNativeCreated() override;
    void OnNativeDestroyed() noexcept override;
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    static LRESULT CALLBACK InnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self) noexcept;
    void CreateInner(const std::wstring& text);
    void PlaceInner() const;
    void PaintPlaceholder(HWND inner) const;
    Argb EditBackground() const;

    const CObject* m_pLabel = nullptr;  // found from m_strLabelId; same window, same lifetime
    HWND m_hInner = nullptr;
    CUniqueBrush m_background;  // what the system edit is painted with, in EditBackground's colour
    bool m_bSetting = false;
    bool m_bFocused = false;
};

}  // namespace xcgui
