// The table of element tags (see ElementTags.h).
#include "ui/toolkit/ElementTags.h"

#include "ui/toolkit/ButtonElement.h"
#include "ui/toolkit/CheckElement.h"
#include "ui/toolkit/ContainerElement.h"
#include "ui/toolkit/PictureElement.h"
#include "ui/toolkit/ProgressElement.h"
#include "ui/toolkit/RichEditElement.h"
#include "ui/toolkit/ShapeTextElement.h"
#include "ui/toolkit/WindowObject.h"

namespace xcgui {
namespace {

// One instantiation per element class, so each table row can hold a plain function pointer that
// makes a default-constructed object of that class and hands it over as a CObject.
template <typename Element>
std::unique_ptr<CObject> Make() {
    return std::make_unique<Element>();
}

// Only "window" and "element" are marked as containers; the builder refuses child tags under any
// other row.
const CElementTag kElementTags[] = {
    {L"window", true, &Make<CWindowObject>},
    {L"element", true, &Make<CContainerElement>},
    {L"button", false, &Make<CButtonElement>},
    {L"check", false, &Make<CCheckElement>},
    {L"text", false, &Make<CShapeTextElement>},
    {L"edit", false, &Make<CRichEditElement>},
    {L"progress", false, &Make<CProgressElement>},
    {L"picture", false, &Make<CPictureElement>},
};

}  // namespace

// A linear scan with an exact, case-sensitive comparison, so "Button" finds no row and is refused
// as an unknown tag.
const CElementTag* FindElementTag(const std::wstring& tag) {
    for (const CElementTag& row : kElementTags) {
        if (tag == row.name) return &row;
    }
    return nullptr;
}

}  // namespace xcgui
