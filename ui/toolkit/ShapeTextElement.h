// Shape texts: a line or block of text over the box; they take no element
// events and let the mouse through.
#pragma once

#include "ui/toolkit/Object.h"

namespace xcgui {

class CShapeTextElement : public CObject {
public:
    CShapeTextElement() noexcept;
    AttributeResult ApplyAttribute(const CLayoutAttribute& attribute) override;
    bool TextBox(std::wstring* text, RECT* box, bool* wrap) const override;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
};

}  // namespace xcgui
