// A small read-only tree of an XML file, read with the platform's XmlLite
// parser: element names, attributes and the line each one starts on. Text
// content outside attributes is refused (layouts and resources carry none).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace xcgui {

struct CXmlAttribute {
    std::wstring strName;
    std::wstring strValue;
    unsigned nLine = 0;
};

struct CXmlNode {
    std::wstring strName;
    unsigned nLine = 0;
    std::vector<CXmlAttribute> attributes;
    std::vector<std::unique_ptr<CXmlNode>> children;
};

// Parses path. On failure returns false with *error set to a diagnostic that
// names the file (and the line when the parser gives one); *root untouched.
bool LoadXmlFile(const std::wstring& path, std::unique_ptr<CXmlNode>* root, std::wstring* error);

}  // namespace xcgui
