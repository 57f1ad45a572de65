// Builds a window from a layout file: one object per element tag, its style
// from the resource defaults, named styles and its own attributes, then the
// native windows. Any unknown tag, unknown attribute or malformed value
// refuses the whole layout with a diagnostic naming the file and line.
#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Toolkit.h"

#include <algorithm>
#include <cwctype>
#include <set>

namespace xcgui {
namespace {

constexpr size_t kMaxIdLength = 200;  // global atoms hold at most 255 characters

// Attributes every element takes besides the style attributes.
const wchar_t* const kCommonAttributes[] = {L"id", L"rect", L"visible", L"enabled", L"style", L"drag"};

struct CTagInfo {
    const wchar_t* tag;
    bool container;
    std::initializer_list<const wchar_t*> own;
};

const CTagInfo* FindTag(const std::wstring& tag) {
    static const CTagInfo kTags[] = {
        {L"window", true, {L"size", L"title", L"caption-height"}},
        {L"element", true, {}},
        {L"button", false, {L"text", L"action", L"default"}},
        {L"check", false, {L"text", L"checked"}},
        {L"text", false, {L"text"}},
        {L"edit", false, {L"text", L"placeholder", L"multiline", L"wrap", L"vscroll"}},
        {L"progress", false, {L"range", L"pos", L"space"}},
        {L"picture", false, {}},
    };
    for (const CTagInfo& info : kTags) {
        if (tag == info.tag) return &info;
    }
    return nullptr;
}

std::unique_ptr<CObject> MakeObject(const std::wstring& tag) {
    if (tag == L"window") return std::make_unique<CWindowObject>();
    if (tag == L"element") return std::make_unique<CContainerElement>();
    if (tag == L"button") return std::make_unique<CButtonElement>();
    if (tag == L"check") return std::make_unique<CCheckElement>();
    if (tag == L"text") return std::make_unique<CShapeTextElement>();
    if (tag == L"edit") return std::make_unique<CRichEditElement>();
    if (tag == L"progress") return std::make_unique<CProgressElement>();
    if (tag == L"picture") return std::make_unique<CPictureElement>();
    return nullptr;
}

// Looks that hold without any resource file.
void ApplyBuiltinDefaults(CObject& object) {
    CStyle& style = object.m_style;
    switch (object.Kind()) {
    case ObjectKind::Window:
        style.bg = 0xFFFFFFFF;
        style.border = 0xFFD0D5DC;
        break;
    case ObjectKind::Button:
        style.align = TextAlign::Center;
        style.bHandCursor = true;
        break;
    case ObjectKind::RichEdit:
        style.bg = 0xFFFFFFFF;
        style.border = 0xFFC9CED6;
        style.padding[0] = style.padding[2] = 8;
        break;
    case ObjectKind::ProgressBar:
        style.bg = 0xFFE6E9EE;
        break;
    case ObjectKind::CheckButton:
        style.bHandCursor = true;
        break;
    default:
        break;
    }
    if (object.Kind() != ObjectKind::Window && object.Kind() != ObjectKind::RichEdit) style.nBorderWidth = 0;
}

class CBuilder {
public:
    explicit CBuilder(const std::wstring& file) : m_file(file), m_resources(CToolkit::Get().Resources()) {}

    std::unique_ptr<CObject> Build(const CXmlNode& node, CObject* parent, CWindowObject* window) {
        const CTagInfo* info = FindTag(node.strName);
        if (info == nullptr) return Fail(node.nLine, L"unknown tag <" + node.strName + L">");
        if (parent == nullptr && node.strName != L"window") {
            return Fail(node.nLine, L"the root element must be <window>, not <" + node.strName + L">");
        }
        if (parent != nullptr && node.strName == L"window") {
            return Fail(node.nLine, L"<window> can only be the root element");
        }
        std::unique_ptr<CObject> object = MakeObject(node.strName);
        object->m_pParent = parent;
        object->m_nLine = node.nLine;
        object->m_pWindow = window != nullptr ? window : static_cast<CWindowObject*>(object.get());
        if (window == nullptr) static_cast<CWindowObject&>(*object).m_strLayoutFile = m_file;
        ApplyBuiltinDefaults(*object);
        if (!ApplyDefaultsAndStyles(node, *object)) return nullptr;
        bool hasRect = false;
        for (const CXmlAttribute& attribute : node.attributes) {
            if (!ApplyAttribute(*info, attribute, *object, &hasRect)) return nullptr;
        }
        if (node.strName == L"window") {
            auto& win = static_cast<CWindowObject&>(*object);
            if (win.m_nWidth <= 0 || win.m_nHeight <= 0) return Fail(node.nLine, L"<window> needs the attribute \"size\"");
        } else if (!hasRect) {
            return Fail(node.nLine, L"<" + node.strName + L"> needs the attribute \"rect\"");
        }
        if (!node.children.empty() && !info->container) {
            return Fail(node.children.front()->nLine,
                        L"<" + node.strName + L"> cannot hold <" + node.children.front()->strName + L">");
        }
        for (const auto& child : node.children) {
            std::unique_ptr<CObject> built = Build(*child, object.get(), object->m_pWindow);
            if (!built) return nullptr;
            object->m_children.push_back(std::move(built));
        }
        return object;
    }

private:
    std::unique_ptr<CObject> Fail(unsigned line, const std::wstring& what) {
        ReportError(AtLine(m_file, line, what));
        return nullptr;
    }

    bool FailValue(const CXmlAttribute& attribute, const std::wstring& expected) {
        ReportError(AtLine(m_file, attribute.nLine, L"bad value \"" + attribute.strValue + L"\" of attribute \"" +
                                                        attribute.strName + L"\" (expected " + expected + L")"));
        return false;
    }

    bool ApplyStyleSet(const CAttributeSet& set, CObject& object) {
        for (const CXmlAttribute& attribute : set.attributes) {
            std::wstring error;
            if (ApplyStyleAttribute(object.m_style, attribute, &m_resources, set.strFile, &error) != StyleResult::Applied) {
                ReportError(error.empty() ? AtLine(set.strFile, attribute.nLine, L"unknown attribute \"" + attribute.strName + L"\"")
                                          : error);
                return false;
            }
        }
        return true;
    }

    bool ApplyDefaultsAndStyles(const CXmlNode& node, CObject& object) {
        if (const CAttributeSet* defaults = m_resources.TagDefaults(node.strName)) {
            if (!ApplyStyleSet(*defaults, object)) return false;
        }
        for (const CXmlAttribute& attribute : node.attributes) {
            if (attribute.strName != L"style") continue;
            size_t start = 0;
            const std::wstring& names = attribute.strValue;
            while (start < names.size()) {
                size_t end = names.find(L' ', start);
                if (end == std::wstring::npos) end = names.size();
                const std::wstring name = names.substr(start, end - start);
                start = end + 1;
                if (name.empty()) continue;
                const CAttributeSet* style = m_resources.NamedStyle(name);
                if (style == nullptr) {
                    ReportWarning(AtLine(m_file, attribute.nLine, L"unknown style name \"" + name + L"\"; ignored"));
                    continue;
                }
                if (!ApplyStyleSet(*style, object)) return false;
            }
        }
        return true;
    }

    bool ValidId(const std::wstring& id) const {
        if (id.empty() || id.size() > kMaxIdLength || !std::iswalpha(id[0])) return false;
        return std::all_of(id.begin(), id.end(), [](wchar_t c) { return std::iswalnum(c) || c == L'_'; });
    }

    bool ApplyAttribute(const CTagInfo& info, const CXmlAttribute& attribute, CObject& object, bool* hasRect) {
        const std::wstring& name = attribute.strName;
        const std::wstring& value = attribute.strValue;
        const bool common = std::any_of(std::begin(kCommonAttributes), std::end(kCommonAttributes),
                                        [&](const wchar_t* n) { return name == n; });
        const bool own = std::any_of(info.own.begin(), info.own.end(), [&](const wchar_t* n) { return name == n; });
        if (common && !(info.tag == std::wstring(L"window") && name == L"rect")) {
            if (name == L"style") return true;  // applied before the own attributes
            if (name == L"id") {
                if (!ValidId(value)) return FailValue(attribute, L"a name of letters, digits and _ starting with a letter");
                if (!m_ids.insert(value).second) {
                    ReportError(AtLine(m_file, attribute.nLine, L"duplicate id \"" + value + L"\""));
                    return false;
                }
                object.m_strId = value;
                return true;
            }
            if (name == L"rect") {
                int v[4] = {};
                if (!ParseIntQuad(value, v) || v[2] < 0 || v[3] < 0) return FailValue(attribute, L"x,y,width,height");
                object.m_rcLayout = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
                *hasRect = true;
                return true;
            }
            bool flag = false;
            if (!ParseBool(value, &flag)) return FailValue(attribute, L"true or false");
            if (name == L"visible") object.m_bInitiallyVisible = flag;
            if (name == L"enabled") object.m_bInitiallyEnabled = flag;
            if (name == L"drag") object.m_bDrag = flag;
            return true;
        }
        if (own) return ApplyOwnAttribute(attribute, object);
        std::wstring error;
        switch (ApplyStyleAttribute(object.m_style, attribute, &m_resources, m_file, &error)) {
        case StyleResult::Applied:
            return true;
        case StyleResult::Invalid:
            ReportError(error);
            return false;
        case StyleResult::NotAStyleAttribute:
            break;
        }
        ReportError(AtLine(m_file, attribute.nLine, L"unknown attribute \"" + name + L"\" on <" + info.tag + L">"));
        return false;
    }

    bool ApplyOwnAttribute(const CXmlAttribute& attribute, CObject& object) {
        const std::wstring& name = attribute.strName;
        const std::wstring& value = attribute.strValue;
        bool flag = false;
        int number = 0;
        switch (object.Kind()) {
        case ObjectKind::Window: {
            auto& window = static_cast<CWindowObject&>(object);
            if (name == L"title") {
                window.m_strTitle = value;
                return true;
            }
            if (name == L"size") {
                int w = 0;
                int h = 0;
                if (!ParseIntPair(value, &w, &h) || w < 100 || h < 60 || w > 4000 || h > 4000) {
                    return FailValue(attribute, L"width,height from 100,60 to 4000,4000");
                }
                window.m_nWidth = w;
                window.m_nHeight = h;
                return true;
            }
            if (!ParseInt(value, &number) || number < 0 || number > 400) return FailValue(attribute, L"0 to 400");
            window.m_nCaptionHeight = number;
            return true;
        }
        case ObjectKind::Button:
        case ObjectKind::CheckButton:
        case ObjectKind::ShapeText:
            if (name == L"text") {
                object.m_strText = value;
                return true;
            }
            if (name == L"checked") {
                if (!ParseBool(value, &flag)) return FailValue(attribute, L"true or false");
                static_cast<CCheckElement&>(object).m_bChecked = flag;
                return true;
            }
            if (name == L"default") {
                if (!ParseBool(value, &flag)) return FailValue(attribute, L"true or false");
                object.m_bDefault = flag;
                return true;
            }
            if (value == L"close") {
                static_cast<CButtonElement&>(object).m_action = ButtonAction::Close;
            } else if (value == L"minimize") {
                static_cast<CButtonElement&>(object).m_action = ButtonAction::Minimize;
            } else if (value == L"none") {
                static_cast<CButtonElement&>(object).m_action = ButtonAction::None;
            } else {
                return FailValue(attribute, L"close, minimize or none");
            }
            return true;
        case ObjectKind::RichEdit: {
            auto& edit = static_cast<CRichEditElement&>(object);
            if (name == L"text") {
                edit.m_strText = value;
                return true;
            }
            if (name == L"placeholder") {
                edit.m_strPlaceholder = value;
                return true;
            }
            if (!ParseBool(value, &flag)) return FailValue(attribute, L"true or false");
            if (name == L"multiline") edit.m_bMultiLine = flag;
            if (name == L"wrap") edit.m_bAutoWrap = flag;
            if (name == L"vscroll") edit.m_bScrollBarV = flag;
            return true;
        }
        case ObjectKind::ProgressBar: {
            auto& bar = static_cast<CProgressElement&>(object);
            if (name == L"space") {
                int left = 0;
                int right = 0;
                if (!ParseIntPair(value, &left, &right) || left < 0 || right < 0) return FailValue(attribute, L"left,right");
                bar.m_nSpaceLeft = left;
                bar.m_nSpaceRight = right;
                return true;
            }
            if (!ParseInt(value, &number) || number < 0) return FailValue(attribute, L"a number of 0 or more");
            if (name == L"range") {
                if (number < 1) return FailValue(attribute, L"a range of 1 or more");
                bar.m_nRange = number;
            } else {
                bar.m_nPos = number;
            }
            bar.m_nPos = std::min(bar.m_nPos, bar.m_nRange);
            return true;
        }
        default:
            return FailValue(attribute, L"nothing: the attribute does not apply here");
        }
    }

    const std::wstring& m_file;
    const CResources& m_resources;
    std::set<std::wstring> m_ids;
};

}  // namespace

CWindowObject* BuildWindowFromLayout(const std::wstring& file, HWND owner) {
    std::unique_ptr<CXmlNode> root;
    std::wstring error;
    if (!LoadXmlFile(file, &root, &error)) {
        ReportError(error);
        return nullptr;
    }
    CBuilder builder(file);
    std::unique_ptr<CObject> built = builder.Build(*root, nullptr, nullptr);
    if (!built) return nullptr;
    std::unique_ptr<CWindowObject> window(static_cast<CWindowObject*>(built.release()));
    if (!window->CreateTopLevel(owner, CToolkit::Get().Instance())) {
        if (window->Hwnd() != nullptr) {
            // The window is not adopted yet: its destruction must not reach the toolkit's lists.
            ::DestroyWindow(window->Hwnd());
        }
        return nullptr;
    }
    CWindowObject* raw = window.get();
    CToolkit::Get().AdoptWindow(std::move(window));
    return raw;
}

}  // namespace xcgui
