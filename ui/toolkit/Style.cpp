// Style attribute names and their parsing (see Style.h).
#include "ui/toolkit/Style.h"

#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Resources.h"

#include <functional>
#include <map>

namespace xcgui {
namespace {

// Maps each style attribute name to a setter that parses the value and writes one CStyle field.
// ApplyStyleAttribute looks the name up in a table built once, wraps the attribute, resources,
// file name and error pointer in a CParse, and runs the setter. CParse's helpers read colours,
// ranged integers, booleans and named choices, and on bad input write a message with file and line
// through Fail. A malformed value makes the setter return false, giving Invalid, while unknown
// colour, font and image names only warn and still count as applied.
struct CParse {
    const CXmlAttribute& attribute;
    const CResources* resources;
    const std::wstring& file;
    std::wstring* error;

    // Writes the located message into *error and returns false, so a helper can end with "parse ||
    // Fail(...)".
    bool Fail(const std::wstring& expected) const {
        *error = AtLine(file, attribute.nLine, L"bad value \"" + attribute.strValue + L"\" of attribute \"" +
                                                   attribute.strName + L"\" (expected " + expected + L")");
        return false;
    }

    // Text starting with '#' must be a literal. Other text is tried as a literal first, then must
    // be non-empty and made only of letters, digits, '-', '_' or '.' to be looked up as a resource
    // colour. A well-formed but unknown name warns, gives 0 (transparent) and still returns true.
    bool Color(Argb* out) const {
        const std::wstring& text = attribute.strValue;
        if (!text.empty() && text[0] == L'#') {
            return ParseColorLiteral(text, out) || Fail(L"#RRGGBB, #AARRGGBB, none or a colour name");
        }
        if (ParseColorLiteral(text, out)) return true;
        if (text.empty()) return Fail(L"a colour");
        for (wchar_t c : text) {
            if (!(iswalnum(c) || c == L'-' || c == L'_' || c == L'.')) return Fail(L"a colour or colour name");
        }
        // Without resources each well-formed name reaches the warning.
        if (resources != nullptr && resources->FindColor(text, out)) return true;
        ReportWarning(AtLine(file, attribute.nLine, L"unknown colour name \"" + text + L"\"; transparent is used"));
        *out = 0;
        return true;
    }

    // Engages the optional only on success, so a state colour given by an unknown name becomes
    // transparent rather than falling back.
    bool OptionalColor(std::optional<Argb>* out) const {
        Argb value = 0;
        if (!Color(&value)) return false;
        *out = value;
        return true;
    }

    // Rejects non-integers and values outside minimum..maximum inclusive; for example border-width
    // "25" fails against 0..20 and leaves the field as it was.
    bool Int(int* out, int minimum, int maximum) const {
        int value = 0;
        if (!ParseInt(attribute.strValue, &value) || value < minimum || value > maximum) {
            return Fail(L"an integer from " + std::to_wstring(minimum) + L" to " + std::to_wstring(maximum));
        }
        *out = value;
        return true;
    }

    bool Bool(bool* out) const { return ParseBool(attribute.strValue, out) || Fail(L"true or false"); }

    template <typename E>
    bool Choice(E* out, std::initializer_list<std::pair<const wchar_t*, E>> choices, const wchar_t* expected) const {
        for (const auto& [name, value] : choices) {
            if (attribute.strValue == name) {
                *out = value;
                return true;
            }
        }
        return Fail(expected);
    }
};

using Setter = std::function<bool(CStyle&, const CParse&)>;

// A function-local static, so the table is built on the first call, initialised once even across
// threads by the language rules, and kept for the program's life.
const std::map<std::wstring, Setter>& Setters() {
    static const std::map<std::wstring, Setter> s_setters = {
        {L"bg", [](CStyle& s, const CParse& p) { return p.Color(&s.bg); }},
        {L"bg2", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.bg2); }},
        {L"gradient", [](CStyle& s, const CParse& p) {
             return p.Choice(&s.bGradientHorizontal, {{L"vertical", false}, {L"horizontal", true}},
                             L"vertical or horizontal");
         }},
        {L"bg-hover", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.bgHover); }},
        {L"bg-pressed", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.bgPressed); }},
        {L"bg-disabled", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.bgDisabled); }},
        {L"bg-checked", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.bgChecked); }},
        {L"border", [](CStyle& s, const CParse& p) { return p.Color(&s.border); }},
        {L"border-hover", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.borderHover); }},
        {L"border-focus", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.borderFocus); }},
        {L"border-disabled", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.borderDisabled); }},
        {L"border-checked", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.borderChecked); }},
        {L"border-width", [](CStyle& s, const CParse& p) { return p.Int(&s.nBorderWidth, 0, 20); }},
        {L"radius", [](CStyle& s, const CParse& p) { return p.Int(&s.nRadius, 0, 1000); }},
        {L"text-color", [](CStyle& s, const CParse& p) { return p.Color(&s.textColor); }},
        {L"text-hover", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.textHover); }},
        {L"text-pressed", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.textPressed); }},
        {L"text-disabled", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.textDisabled); }},
        {L"font", [](CStyle& s, const CParse& p) {
             // A font name missing from the resources, or no resources at all, warns and clears
             // strFont so the default font is used; this setter never fails.
             if (p.resources == nullptr || !p.resources->HasFont(p.attribute.strValue)) {
                 ReportWarning(AtLine(p.file, p.attribute.nLine,
                                      L"unknown font name \"" + p.attribute.strValue + L"\"; the default font is used"));
                 s.strFont.clear();
                 return true;
             }
             s.strFont = p.attribute.strValue;
             return true;
         }},
        {L"align", [](CStyle& s, const CParse& p) {
             return p.Choice(&s.align,
                             {{L"left", TextAlign::Left}, {L"center", TextAlign::Center}, {L"right", TextAlign::Right}},
                             L"left, center or right");
         }},
        {L"valign", [](CStyle& s, const CParse& p) {
             return p.Choice(&s.valign,
                             {{L"top", TextVAlign::Top}, {L"center", TextVAlign::Center}, {L"bottom", TextVAlign::Bottom}},
                             L"top, center or bottom");
         }},
        {L"wrap", [](CStyle& s, const CParse& p) { return p.Bool(&s.bWrap); }},
        {L"padding", [](CStyle& s, const CParse& p) {
             // Four values set left, top, right and bottom in that order, and a single integer
             // sets all four: "4,8,4,8" gives {4,8,4,8}, "6" gives {6,6,6,6}. No range check is
             // made here.
             int values[4] = {};
             int single = 0;
             if (ParseIntQuad(p.attribute.strValue, values)) {
                 for (int i = 0; i < 4; ++i) s.padding[i] = values[i];
                 return true;
             }
             if (ParseInt(p.attribute.strValue, &single)) {
                 for (int& side : s.padding) side = single;
                 return true;
             }
             return p.Fail(L"n or left,top,right,bottom");
         }},
        {L"image", [](CStyle& s, const CParse& p) {
             // Unlike a font, an unknown image name is still stored after the warning.
             if (p.resources == nullptr || !p.resources->HasImage(p.attribute.strValue)) {
                 ReportWarning(AtLine(p.file, p.attribute.nLine,
                                      L"unknown image name \"" + p.attribute.strValue + L"\"; nothing is drawn"));
             }
             s.strImage = p.attribute.strValue;
             return true;
         }},
        {L"glyph", [](CStyle& s, const CParse& p) {
             return p.Choice(&s.glyph,
                             {{L"none", Glyph::None}, {L"close", Glyph::Close}, {L"minimize", Glyph::Minimize},
                              {L"chevron", Glyph::Chevron}},
                             L"none, close, minimize or chevron");
         }},
        {L"cursor", [](CStyle& s, const CParse& p) {
             return p.Choice(&s.bHandCursor, {{L"arrow", false}, {L"hand", true}}, L"arrow or hand");
         }},
        {L"box-border", [](CStyle& s, const CParse& p) { return p.Color(&s.boxBorder); }},
        {L"box-fill", [](CStyle& s, const CParse& p) { return p.Color(&s.boxFill); }},
        {L"check-fill", [](CStyle& s, const CParse& p) { return p.Color(&s.checkFill); }},
        {L"check-mark", [](CStyle& s, const CParse& p) { return p.Color(&s.checkMark); }},
        {L"box-size", [](CStyle& s, const CParse& p) { return p.Int(&s.nBoxSize, 8, 64); }},
        {L"bar-color", [](CStyle& s, const CParse& p) { return p.Color(&s.barColor); }},
        {L"bar-color2", [](CStyle& s, const CParse& p) { return p.OptionalColor(&s.barColor2); }},
        {L"bar-radius", [](CStyle& s, const CParse& p) { return p.Int(&s.nBarRadius, 0, 1000); }},
        {L"bar-inset", [](CStyle& s, const CParse& p) { return p.Int(&s.nBarInsetY, 0, 1000); }},
        {L"focus-ring", [](CStyle& s, const CParse& p) { return p.Color(&s.focusRing); }},
        {L"placeholder-color", [](CStyle& s, const CParse& p) { return p.Color(&s.placeholderColor); }},
    };
    return s_setters;
}

}  // namespace

// NotAStyleAttribute leaves the attribute to the caller; for a known name the result follows the
// setter's bool.
StyleResult ApplyStyleAttribute(CStyle& style, const CXmlAttribute& attribute, const CResources* resources,
                                const std::wstring& file, std::wstring* error) {
    const auto& setters = Setters();
    const auto found = setters.find(attribute.strName);
    if (found == setters.end()) return StyleResult::NotAStyleAttribute;
    // CParse holds references to the attribute and file name, so it must not outlive this call.
    const CParse parse{attribute, resources, file, error};
    return found->second(style, parse) ? StyleResult::Applied : StyleResult::Invalid;
}

}  // namespace xcgui
