// The element tags a layout may use: for each, whether it holds other
// elements and how its object is made. A new element kind is one row here
// and one class that applies its own attributes.
#pragma once

#include "ui/toolkit/Object.h"

#include <memory>
#include <string>

namespace xcgui {

struct CElementTag {
    const wchar_t* name;
    bool container;  // may hold child elements
    std::unique_ptr<CObject> (*make)();
};

// The row of that tag, or null for a tag no layout may use.
const CElementTag* FindElementTag(const std::wstring& tag);

}  // namespace xcgui
