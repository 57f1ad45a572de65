// Pictures: a box that shows its style's image and takes no keyboard or mouse.
#pragma once

#include "ui/toolkit/Object.h"

namespace xcgui {

class CPictureElement : public CObject {
public:
    CPictureElement() noexcept;
};

}  // namespace xcgui
