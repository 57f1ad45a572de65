// A picture is its style's image, drawn by CObject's box; screen readers
// give it a role of its own (Accessible.cpp).
#include "ui/toolkit/PictureElement.h"

namespace xcgui {

CPictureElement::CPictureElement() noexcept : CObject(ObjectKind::Picture) {}

}  // namespace xcgui
