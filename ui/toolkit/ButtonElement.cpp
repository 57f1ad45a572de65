// Push buttons and check buttons: state colours, glyphs, the click event and
// the automation messages BM_CLICK, BM_GETCHECK and BM_SETCHECK.
#include "ui/toolkit/Object.h"

#include "ui/toolkit/Toolkit.h"

#include <commctrl.h>

#include <algorithm>

namespace xcgui {

Argb CButtonElement::StateBackground(bool checked) const {
    if (!::IsWindowEnabled(m_hWnd)) return m_style.bgDisabled.value_or(m_style.bg);
    if (m_bPressed && m_bHover) return m_style.bgPressed.value_or(m_style.bgHover.value_or(m_style.bg));
    if (m_bHover) return m_style.bgHover.value_or(m_style.bg);
    if (checked) return m_style.bgChecked.value_or(m_style.bg);
    return m_style.bg;
}

Argb CButtonElement::StateBorder(bool checked) const {
    if (!::IsWindowEnabled(m_hWnd)) return m_style.borderDisabled.value_or(m_style.border);
    if (m_bHover) return m_style.borderHover.value_or(m_style.border);
    if (checked) return m_style.borderChecked.value_or(m_style.border);
    return m_style.border;
}

Argb CButtonElement::StateText() const {
    if (!::IsWindowEnabled(m_hWnd)) return m_style.textDisabled.value_or(m_style.textColor);
    if (m_bPressed && m_bHover) return m_style.textPressed.value_or(m_style.textHover.value_or(m_style.textColor));
    if (m_bHover) return m_style.textHover.value_or(m_style.textColor);
    return m_style.textColor;
}

void CButtonElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    const Argb bg = StateBackground(false);
    // The gradient belongs to the resting look only; states are flat colours.
    const bool resting = bg == m_style.bg;
    PaintBox(painter, rect, bg, resting ? m_style.bg2 : std::nullopt, StateBorder(false));
    const Argb text = StateText();
    const std::wstring caption = CurrentText();
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    switch (m_style.glyph) {
    case Glyph::Close: {
        const int r = std::max<int>(Px(3), std::min<int>(rect.right - rect.left, rect.bottom - rect.top) / 6);
        const POINT a[] = {{cx - r, cy - r}, {cx + r, cy + r}};
        const POINT b[] = {{cx + r, cy - r}, {cx - r, cy + r}};
        painter.Polyline(a, 2, text, PxF(1.6f));
        painter.Polyline(b, 2, text, PxF(1.6f));
        break;
    }
    case Glyph::Minimize: {
        const int r = std::max<int>(Px(3), std::min<int>(rect.right - rect.left, rect.bottom - rect.top) / 6);
        const POINT line[] = {{cx - r, cy}, {cx + r, cy}};
        painter.Polyline(line, 2, text, PxF(1.6f));
        break;
    }
    case Glyph::Chevron: {
        // Text followed by a small ">" at the right end.
        RECT textRect = rect;
        textRect.right -= Px(12);
        PaintTextIn(painter, textRect, caption, text);
        const int x = rect.right - Px(m_style.padding[2]) - Px(8);
        const POINT chevron[] = {{x, cy - Px(4)}, {x + Px(4), cy}, {x, cy + Px(4)}};
        painter.Polyline(chevron, 3, text, PxF(1.5f));
        break;
    }
    case Glyph::None:
        PaintTextIn(painter, rect, caption, text);
        break;
    }
    PaintFocusRing(painter, rect);
}

bool CButtonElement::TextBox(std::wstring* text, RECT* box, bool* wrap) const {
    if (m_style.glyph == Glyph::Close || m_style.glyph == Glyph::Minimize) return false;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (m_style.glyph == Glyph::Chevron) client.right -= Px(12);
    *box = {client.left + Px(m_style.padding[0]), client.top + Px(m_style.padding[1]),
            client.right - Px(m_style.padding[2]), client.bottom - Px(m_style.padding[3])};
    *text = CurrentText();
    *wrap = m_style.bWrap;
    return true;
}

std::wstring CButtonElement::AccessibleName() const {
    // Icon-only controls are named after what they do.
    if (m_style.glyph == Glyph::Close) return L"关闭";
    if (m_style.glyph == Glyph::Minimize) return L"最小化";
    return CurrentText();
}

void CButtonElement::OnClick() {
    const bool handled = DispatchElementEvent(*this, XcEvent::ButtonClick, 0, 0);
    if (handled || IsDead() || m_pWindow == nullptr) return;
    if (m_action == ButtonAction::Close) {
        ::PostMessageW(m_pWindow->Hwnd(), WM_CLOSE, 0, 0);
    } else if (m_action == ButtonAction::Minimize) {
        ::ShowWindow(m_pWindow->Hwnd(), SW_MINIMIZE);
    }
}

bool CButtonElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == BM_CLICK) {
        // Mirrors a user: a disabled element does not react to a click.
        if (::IsWindowEnabled(m_hWnd)) OnClick();
        *result = 0;
        return true;
    }
    return CInteractiveElement::OnMessage(message, wParam, lParam, result);
}

void CCheckElement::SetChecked(bool checked) noexcept {
    if (m_bChecked == checked) return;
    m_bChecked = checked;
    Invalidate();
}

void CCheckElement::ChangeByUser(bool checked) {
    if (m_bChecked == checked) return;
    SetChecked(checked);
    DispatchElementEvent(*this, XcEvent::ButtonCheck, checked ? 1 : 0, 0);
}

void CCheckElement::OnClick() { ChangeByUser(!m_bChecked); }

bool CCheckElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case BM_GETCHECK:
        *result = m_bChecked ? BST_CHECKED : BST_UNCHECKED;
        return true;
    case BM_SETCHECK:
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
    const int radius = std::max(2, size / 5);
    Argb boxBorder = m_bChecked ? m_style.checkFill : m_style.boxBorder;
    if (m_bHover && enabled && !m_bChecked) boxBorder = m_style.checkFill;
    painter.FillRound(box, radius, m_bChecked ? m_style.checkFill : m_style.boxFill,
                      m_bChecked ? m_style.checkFill : m_style.boxFill, true);
    painter.StrokeRound(box, radius, boxBorder, 1);
    if (m_bChecked) {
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

bool CShapeTextElement::TextBox(std::wstring* text, RECT* box, bool* wrap) const {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    *box = {client.left + Px(m_style.padding[0]), client.top + Px(m_style.padding[1]),
            client.right - Px(m_style.padding[2]), client.bottom - Px(m_style.padding[3])};
    *text = CurrentText();
    *wrap = m_style.bWrap;
    return true;
}

// ---- Shape texts and progress bars ----------------------------------------

void CShapeTextElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    CObject::PaintSelf(painter, rect);
    PaintTextIn(painter, rect, CurrentText(), m_style.textColor);
}

void CProgressElement::SetRange(int range) noexcept {
    m_nRange = std::max(1, range);
    m_nPos = std::clamp(m_nPos, 0, m_nRange);
    Invalidate();
}

void CProgressElement::SetPos(int position) noexcept {
    m_nPos = std::clamp(position, 0, m_nRange);
    Invalidate();
}

void CProgressElement::SetSpace(int left, int right) noexcept {
    m_nSpaceLeft = std::max(0, left);
    m_nSpaceRight = std::max(0, right);
    Invalidate();
}

void CProgressElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    CObject::PaintSelf(painter, rect);
    const int spaceLeft = Px(m_nSpaceLeft);
    const int available = std::max(0L, rect.right - rect.left - spaceLeft - Px(m_nSpaceRight));
    const int filled = static_cast<int>(static_cast<long long>(available) * m_nPos / m_nRange);
    if (filled <= 0) return;
    const RECT bar = {rect.left + spaceLeft, rect.top + Px(m_style.nBarInsetY), rect.left + spaceLeft + filled,
                      rect.bottom - Px(m_style.nBarInsetY)};
    painter.FillRound(bar, Px(m_style.nBarRadius), m_style.barColor, m_style.barColor2.value_or(m_style.barColor),
                      false);
}

bool CProgressElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case PBM_GETPOS:
        *result = m_nPos;
        return true;
    case PBM_GETRANGE:
        if (lParam != 0) {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = 0;
            range->iHigh = m_nRange;
        }
        *result = wParam != FALSE ? 0 : m_nRange;
        return true;
    default:
        return false;
    }
}

}  // namespace xcgui
