// Builds a window from a layout file: one object per element tag (made by
// the tag table), its style from the resource defaults, named styles and its
// own attributes, then the native windows. Any unknown tag, unknown attribute,
// malformed value or reference to no element refuses the whole layout with a
// diagnostic naming the file and line.
#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/ElementTags.h"
#include "ui/toolkit/Toolkit.h"

#include <set>

namespace xcgui {
namespace {

// One builder per layout file, so every element of the layout shares one set of taken ids.
class CBuilder {
public:
    // The toolkit's resources at the time of building are used for every element of this layout.
    explicit CBuilder(const std::wstring& file) : m_file(file), m_resources(CToolkit::Get().Resources()) {}

    // The order is fixed: tag checks, making the object, linking it, tag defaults and named
    // styles, its own attributes, the check for required attributes, and only then the children,
    // each of which needs its parent to exist.
    std::unique_ptr<CObject> Build(const CXmlNode& node, CObject* parent, CWindowObject* window) {
        const CElementTag* info = FindElementTag(node.strName);
        if (info == nullptr) return Fail(node.nLine, L"unknown tag <" + node.strName + L">");
        if (parent == nullptr && node.strName != L"window") {
            return Fail(node.nLine, L"the root element must be <window>, not <" + node.strName + L">");
        }
        if (parent != nullptr && node.strName == L"window") {
            return Fail(node.nLine, L"<window> can only be the root element");
        }
        // Made with the look its kind has without any resource file.
        std::unique_ptr<CObject> object = info->make();
        object->m_pParent = parent;
        object->m_nLine = node.nLine;
        // The root is its own window; every descendant gets the root passed down.
        object->m_pWindow = window != nullptr ? window : static_cast<CWindowObject*>(object.get());
        // Only the root gets here, and the root tag was just checked to be <window>, so the cast
        // holds.
        if (window == nullptr) static_cast<CWindowObject&>(*object).m_strLayoutFile = m_file;
        if (!ApplyDefaultsAndStyles(node, *object)) return nullptr;
        for (const CXmlAttribute& attribute : node.attributes) {
            if (!ApplyAttribute(*info, attribute, *object)) return nullptr;
        }
        const std::wstring missing = object->MissingAttribute();
        if (!missing.empty()) return Fail(node.nLine, L"<" + node.strName + L"> needs the attribute \"" + missing + L"\"");
        if (!node.children.empty() && !info->container) {
            return Fail(node.children.front()->nLine,
                        L"<" + node.strName + L"> cannot hold <" + node.children.front()->strName + L">");
        }
        for (const auto& child : node.children) {
            // Any failing child returns null up the chain and the partly built subtree is freed
            // with its unique_ptr owners.
            std::unique_ptr<CObject> built = Build(*child, object.get(), object->m_pWindow);
            if (!built) return nullptr;
            object->m_children.push_back(std::move(built));
        }
        return object;
    }

    // What attributes name is found once every element exists.
    bool ResolveReferences(CObject& root) {
        bool resolved = true;
        root.ForEach([&](CObject& object) {
            std::wstring problem;
            // Only the first unresolved reference is reported; once one fails, the remaining
            // objects are visited but not checked.
            if (resolved && !object.ResolveReferences(&problem)) {
                ReportError(AtLine(m_file, object.m_nLine, problem));
                resolved = false;
            }
        });
        return resolved;
    }

private:
    // Reports the problem at the given line of this layout and yields the null that refuses the
    // whole build.
    std::unique_ptr<CObject> Fail(unsigned line, const std::wstring& what) {
        ReportError(AtLine(m_file, line, what));
        return nullptr;
    }

    bool ApplyStyleSet(const CAttributeSet& set, CObject& object) {
        for (const CXmlAttribute& attribute : set.attributes) {
            std::wstring error;
            // Any result other than Applied refuses, including a name that is no style attribute;
            // an empty error means exactly that, and it is reported at the line of the style file,
            // not of the layout.
            if (ApplyStyleAttribute(object.m_style, attribute, &m_resources, set.strFile, &error) != StyleResult::Applied) {
                ReportError(error.empty() ? AtLine(set.strFile, attribute.nLine, L"unknown attribute \"" + attribute.strName + L"\"")
                                          : error);
                return false;
            }
        }
        return true;
    }

    // Tag defaults are applied first, then each named style in the order listed; the element's own
    // attributes come after this, in Build.
    bool ApplyDefaultsAndStyles(const CXmlNode& node, CObject& object) {
        if (const CAttributeSet* defaults = m_resources.TagDefaults(node.strName)) {
            if (!ApplyStyleSet(*defaults, object)) return false;
        }
        for (const CXmlAttribute& attribute : node.attributes) {
            if (attribute.strName != L"style") continue;
            size_t start = 0;
            const std::wstring& names = attribute.strValue;
            // Names are split on single spaces, so "a  b" yields "a", an empty name that is
            // skipped, and "b".
            while (start < names.size()) {
                size_t end = names.find(L' ', start);
                if (end == std::wstring::npos) end = names.size();
                const std::wstring name = names.substr(start, end - start);
                start = end + 1;
                if (name.empty()) continue;
                const CAttributeSet* style = m_resources.NamedStyle(name);
                // An unknown style name only warns, unlike an unknown attribute inside a style,
                // which refuses the layout.
                if (style == nullptr) {
                    ReportWarning(AtLine(m_file, attribute.nLine, L"unknown style name \"" + name + L"\"; ignored"));
                    continue;
                }
                if (!ApplyStyleSet(*style, object)) return false;
            }
        }
        return true;
    }

    bool ApplyAttribute(const CElementTag& info, const CXmlAttribute& attribute, CObject& object) {
        // The element applies what it knows; only NotKnown, which none of its classes took, is
        // reported here, because a refusal was already reported by the element.
        switch (object.ApplyAttribute(CLayoutAttribute(attribute, m_file, m_resources, m_ids))) {
        case AttributeResult::Applied:
            return true;
        case AttributeResult::Refused:
            return false;  // reported by the element
        case AttributeResult::NotKnown:
            break;
        }
        ReportError(AtLine(m_file, attribute.nLine, L"unknown attribute \"" + attribute.strName + L"\" on <" + info.name + L">"));
        return false;
    }

    const std::wstring& m_file;
    const CResources& m_resources;
    std::set<std::wstring> m_ids;
};

}  // namespace

// Reading and parsing the XML, building the object tree, resolving references and creating the
// native windows must all succeed; any failure returns null with a diagnostic.
CWindowObject* BuildWindowFromLayout(const std::wstring& file, HWND owner) {
    std::unique_ptr<CXmlNode> root;
    std::wstring error;
    if (!LoadXmlFile(file, &root, &error)) {
        ReportError(error);
        return nullptr;
    }
    CBuilder builder(file);
    std::unique_ptr<CObject> built = builder.Build(*root, nullptr, nullptr);
    if (!built || !builder.ResolveReferences(*built)) return nullptr;
    // The root was checked to be a <window> in Build, so the released object can be owned as a
    // window.
    std::unique_ptr<CWindowObject> window(static_cast<CWindowObject*>(built.release()));
    if (!window->CreateTopLevel(owner, CToolkit::Get().Instance())) {
        if (window->Hwnd() != nullptr) {
            // The window is not adopted yet: its destruction must not reach the toolkit's lists.
            ::DestroyWindow(window->Hwnd());
        }
        return nullptr;
    }
    // The raw pointer is taken before ownership moves to the toolkit, and is what the caller gets
    // back.
    CWindowObject* raw = window.get();
    CToolkit::Get().AdoptWindow(std::move(window));
    return raw;
}

}  // namespace xcgui
