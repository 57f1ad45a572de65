// Push buttons: state colours, glyphs, the click event and BM_CLICK.
#include "ui/toolkit/ButtonElement.h"

#include "ui/toolkit/WindowObject.h"

#include <algorithm>

namespace xcgui {

// Buttons centre their caption and show the hand cursor unless layout attributes, applied later,
// change these.
CButtonElement::CButtonElement() noexcept : CInteractiveElement(ObjectKind::Button) {
    m_style.align = TextAlign::Center;
    m_style.bHandCursor = true;
}

// Takes the text, default and action attributes and passes the rest to the interactive element. An
// unknown action is refused with the accepted values as the message.
AttributeResult CButtonElement::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"text")) {
        m_strText = attribute.Value();
        return AttributeResult::Applied;
    }
    // m_bDefault is what AnswerGetObject passes on as the accessible default state.
    if (attribute.Is(L"default")) return attribute.ReadFlag(&m_bDefault);
    if (attribute.Is(L"action")) {
        const std::wstring& value = attribute.Value();
        if (value == L"close") {
            m_action = ButtonAction::Close;
        } else if (value == L"minimize") {
            m_action = ButtonAction::Minimize;
        } else if (value == L"none") {
            m_action = ButtonAction::None;
        } else {
            return attribute.Refuse(L"close, minimize or none");
        }
        return AttributeResult::Applied;
    }
    return CInteractiveElement::ApplyAttribute(attribute);
}

// Background by state, highest priority first: disabled, pressed while hovered, hovered, checked,
// resting. A missing pressed colour falls back to the hover colour and then to the base colour. A
// button pressed with the pointer moved off it shows the checked or resting look.
Argb CButtonElement::StateBackground(bool checked) const {
    if (!::IsWindowEnabled(m_hWnd)) return m_style.bgDisabled.value_or(m_style.bg);
    if (m_bPressed && m_bHover) return m_style.bgPressed.value_or(m_style.bgHover.value_or(m_style.bg));
    if (m_bHover) return m_style.bgHover.value_or(m_style.bg);
    if (checked) return m_style.bgChecked.value_or(m_style.bg);
    return m_style.bg;
}

// Same order as the background but with no pressed colour, so a pressed border is the hover
// border.
Argb CButtonElement::StateBorder(bool checked) const {
    if (!::IsWindowEnabled(m_hWnd)) return m_style.borderDisabled.value_or(m_style.border);
    if (m_bHover) return m_style.borderHover.value_or(m_style.border);
    if (checked) return m_style.borderChecked.value_or(m_style.border);
    return m_style.border;
}

// Text colour ignores the checked state, so check buttons share it whatever their state.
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
        // Glyph half-size is one sixth of the shorter side, never below Px(3). A 30 by 24 box
        // gives 24 / 6 = 4.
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
        // 12 px are kept for the chevron, matching TextBox so that measuring and painting use the
        // same text area.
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
    // Drawn last so the ring lies over the caption and glyph.
    PaintFocusRing(painter, rect);
}

bool CButtonElement::TextBox(std::wstring* text, RECT* box, bool* wrap) const {
    // Icon-only buttons have no text box, so the caller gets false and the outputs are left
    // untouched.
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
    // These fixed names differ from the caption, which makes AnswerGetObject capture them as the
    // accessible name.
    if (m_style.glyph == Glyph::Minimize) return L"最小化";
    return CurrentText();
}

void CButtonElement::OnClick() {
    const bool handled = DispatchElementEvent(*this, XcEvent::ButtonClick, 0, 0);
    // A handler that reports the click as handled suppresses the built-in action, as does an
    // element destroyed during the handler or one without a window.
    if (handled || IsDead() || m_pWindow == nullptr) return;
    // Close is posted, so it runs after this click finishes; minimize takes effect at once.
    if (m_action == ButtonAction::Close) {
        ::PostMessageW(m_pWindow->Hwnd(), WM_CLOSE, 0, 0);
    } else if (m_action == ButtonAction::Minimize) {
        ::ShowWindow(m_pWindow->Hwnd(), SW_MINIMIZE);
    }
}

bool CButtonElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // BM_CLICK comes from accDoDefaultAction; it takes the same path as a user's click and always
    // answers 0.
    if (message == BM_CLICK) {
        // Mirrors a user: a disabled element does not react to a click.
        if (::IsWindowEnabled(m_hWnd)) OnClick();
        *result = 0;
        return true;
    }
    return CInteractiveElement::OnMessage(message, wParam, lParam, result);
}

}  // namespace xcgui
