// One attribute of a layout element, as the element that applies it sees it.
// Each element applies the attributes it knows and hands the rest to its base
// class; what no class knows is refused by the builder. A refusal is reported
// here, with the layout file and line, so that every element words it alike.
#pragma once

#include "ui/toolkit/XmlDocument.h"

#include <set>
#include <string>

namespace xcgui {

class CResources;
struct CStyle;

enum class AttributeResult { Applied = 0, Refused = 1, NotKnown = 2 };

class CLayoutAttribute {
public:
    CLayoutAttribute(const CXmlAttribute& attribute, const std::wstring& file, const CResources& resources,
                     std::set<std::wstring>& ids) noexcept
        : m_attribute(attribute), m_file(file), m_resources(resources), m_ids(ids) {}

    const std::wstring& Name() const noexcept { return m_attribute.strName; }
    const std::wstring& Value() const noexcept { return m_attribute.strValue; }
    bool Is(const wchar_t* name) const { return m_attribute.strName == name; }

    // Reports a malformed value; expected says what would have been taken.
    AttributeResult Refuse(const std::wstring& expected) const;
    // Reports what is wrong in words of its own, at the attribute's line.
    AttributeResult RefuseBecause(const std::wstring& what) const;
    // The value as a flag, refused unless it is true or false.
    AttributeResult ReadFlag(bool* flag) const;
    // The value as an element id, refused when malformed or already taken.
    AttributeResult ReadId(std::wstring* id) const;
    // A look attribute (colour, font, padding...), or NotKnown.
    AttributeResult ApplyStyle(CStyle& style) const;

private:
    const CXmlAttribute& m_attribute;
    const std::wstring& m_file;
    const CResources& m_resources;
    std::set<std::wstring>& m_ids;  // the ids taken so far in this layout
};

}  // namespace xcgui
