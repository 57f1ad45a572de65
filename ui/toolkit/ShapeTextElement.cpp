// Shape texts: the box, then the text inside its padding.
#include "ui/toolkit/ShapeTextElement.h"

namespace xcgui {

// Shows text inside a plain box: painting draws the base box first and then the current text in
// the style's text colour. TextBox reports the same text, the client area less the scaled padding
// and the style's wrap switch, and it returns true in every case. Only "text" is read here; other
// attributes go to CObject.
CShapeTextElement::CShapeTextElement() noexcept : CObject(ObjectKind::ShapeText) {}

AttributeResult CShapeTextElement::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"text")) {
        m_strText = attribute.Value();
        return AttributeResult::Applied;
    }
    return CObject::ApplyAttribute(attribute);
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

void CShapeTextElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    CObject::PaintSelf(painter, rect);
    PaintTextIn(painter, rect, CurrentText(), m_style.textColor);
}

}  // namespace xcgui
