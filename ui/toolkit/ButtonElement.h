// Push buttons: state colours, glyphs, the click event, the window action of
// the caption buttons, and BM_CLICK for automation.
#pragma once

#include "ui/toolkit/InteractiveElement.h"

namespace xcgui {

enum class ButtonAction { None = 0, Close = 1, Minimize = 2 };

class CButtonElement : public CInteractiveElement {
public:
    CButtonElement() noexcept;
    ButtonAction m_action = ButtonAction::None;
    AttributeResult ApplyAttribute(const CLayoutAttribute& attribute) override;
    bool TextBox(std::wstring* text, RECT* box, bool* wrap) const override;
    std::wstring AccessibleName() const override;

protected:
    // For kinds that look and click like a button but are not one.
    explicit CButtonElement(ObjectKind kind) noexcept : CInteractiveElement(kind) {}
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnClick() override;
    Argb StateBackground(bool checked) const;
    Argb StateBorder(bool checked) const;
    Argb StateText() const;
};

}  // namespace xcgui
