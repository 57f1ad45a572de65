// What push buttons, check buttons and edits share: hover, press, the mouse
// events and the click by keyboard.
#pragma once

#include "ui/toolkit/Object.h"

namespace xcgui {

class CInteractiveElement : public CObject {
public:
    using CObject::CObject;

    virtual void OnClick() {}

protected:
    bool Interactive() const override { return true; }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnKey(UINT virtualKey) override;

    bool m_bHover = false;
    bool m_bPressed = false;
};

}  // namespace xcgui
