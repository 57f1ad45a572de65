// Check buttons: the box and its tick, event 35 and the automation messages
// BM_GETCHECK and BM_SETCHECK.
#include "ui/toolkit/CheckElement.h"

#include <algorithm>

namespace xcgui {

// Only the hand cursor is set; the caption alignment stays as CInteractiveElement leaves it.
CCheckElement::CCheckElement() noexcept : CButtonElement(ObjectKind::CheckButton) { m_style.bHandCursor = true; }

AttributeResult CCheckElement::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"text")) {
        m_strText = attribute.Value();
        return AttributeResult::Applied;
    }
    // The checked attribute goes through SetChecked's field directly, so loading a layout raises
    // no check event.
    if (attribute.Is(L"checked")) return attribute.ReadFlag(&m_bChecked);
    // A check box is no push button: "action" and "default" are not its own,
    // so the button's attributes are passed over.
    return CInteractiveElement::ApplyAttribute(attribute);
}

// A programmatic change: it only repaints, raises no event, and does nothing when the state is
// unchanged.
void CCheckElement::SetChecked(bool checked) noexcept {
    if (m_bChecked == checked) return;
    m_bChecked = checked;
    Invalidate();
}

// The event carries 1 for checked and 0 for unchecked, and is raised only when the state actually
// changes.
void CCheckElement::ChangeByUser(bool checked) {
    if (m_bChecked == checked) return;
    SetChecked(checked);
    DispatchElementEvent(*this, XcEvent::ButtonCheck, checked ? 1 : 0, 0);
}

// A click toggles, so a BM_CLICK from accDoDefaultAction reaches here through
// CButtonElement::OnMessage.
void CCheckElement::OnClick() { ChangeByUser(!m_bChecked); }

bool CCheckElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case BM_GETCHECK:
        *result = m_bChecked ? BST_CHECKED : BST_UNCHECKED;
        return true;
    case BM_SETCHECK:
        // Any wParam other than BST_CHECKED unchecks, BST_INDETERMINATE included. While the
        // element is disabled the message is ignored, like a user's click, but it still answers 0.
        if (::IsWindowEnabled(m_hWnd)) ChangeByUser(wParam == BST_CHECKED);
        *result = 0;
        return true;
    default:
        return CButtonElement::OnMessage(message, wParam, lParam, result);
    }
}

void CCheckElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    PaintBox(painter, rect, StateBackground(m_bChecked), std::nullopt, StateBorder(m_bChecked));
    const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
    const int size = Px(m_style.nBoxSize);
    const int top = (rect.top + rect.bottom - size) / 2;
    const RECT box = {rect.left + Px(m_style.padding[0]), top, rect.left + Px(m_style.padding[0]) + size, top + size};
    // The corner radius is a fifth of the box, at least 2: a 16 px box gives 3.
    const int radius = std::max(2, size / 5);
    Argb boxBorder = m_bChecked ? m_style.checkFill : m_style.boxBorder;
    // An unchecked box under the pointer is outlined in the check colour, but only when the
    // element is enabled.
    if (m_bHover && enabled && !m_bChecked) boxBorder = m_style.checkFill;
    painter.FillRound(box, radius, m_bChecked ? m_style.checkFill : m_style.boxFill,
                      m_bChecked ? m_style.checkFill : m_style.boxFill, true);
    painter.StrokeRound(box, radius, boxBorder, 1);
    if (m_bChecked) {
        // Tick points are percentages of the box size, truncated. A 20 px box at 0,0 gives (4,10),
        // (8,14) and (15,6).
        const POINT mark[] = {{box.left + size * 24 / 100, box.top + size * 52 / 100},
                              {box.left + size * 43 / 100, box.top + size * 70 / 100},
                              {box.left + size * 76 / 100, box.top + size * 32 / 100}};
        painter.Polyline(mark, 3, m_style.checkMark, std::max(1.5f, size / 9.0f));
    }
    RECT textRect = rect;
    textRect.left = box.right + Px(8) - Px(m_style.padding[0]);
    PaintTextIn(painter, textRect, CurrentText(), StateText());
    PaintFocusRing(painter, rect);
}

// Unlike the push button, a check button always has a text box. It starts 8 px right of the box,
// as in PaintSelf.
bool CCheckElement::TextBox(std::wstring* text, RECT* box, bool* wrap) const {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int boxRight = client.left + Px(m_style.padding[0]) + Px(m_style.nBoxSize);
    *box = {boxRight + Px(8), client.top + Px(m_style.padding[1]), client.right - Px(m_style.padding[2]),
            client.bottom - Px(m_style.padding[3])};
    *text = CurrentText();
    *wrap = m_style.bWrap;
    return true;
}

}  // namespace xcgui
