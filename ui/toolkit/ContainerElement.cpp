// Plain elements take only what every element takes: their look is the box
// CObject paints.
#include "ui/toolkit/ContainerElement.h"

namespace xcgui {

CContainerElement::CContainerElement() noexcept : CObject(ObjectKind::Element) {}

}  // namespace xcgui
