// Plain elements: a box that holds other elements (a page, a panel, a card).
#pragma once

#include "ui/toolkit/Object.h"

namespace xcgui {

class CContainerElement : public CObject {
public:
    CContainerElement() noexcept;
};

}  // namespace xcgui
