// Check buttons: the box and its tick, event 35, and BM_GETCHECK/BM_SETCHECK
// for automation.
#pragma once

#include "ui/toolkit/ButtonElement.h"

namespace xcgui {

class CCheckElement : public CButtonElement {
public:
    CCheckElement() noexcept;
    bool IsChecked() const noexcept { return m_bChecked; }
    void SetChecked(bool checked) noexcept;
    // Changes the state like a user's click: event 35 when it changed.
    void ChangeByUser(bool checked);
    bool m_bChecked = false;
    AttributeResult ApplyAttribute(const CLayoutAttribute& attribute) override;
    bool TextBox(std::wstring* text, RECT* box, bool* wrap) const override;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnClick() override;
};

}  // namespace xcgui
