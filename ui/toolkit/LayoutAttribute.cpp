// Refusals and shared readers of layout attributes (see LayoutAttribute.h).
#include "ui/toolkit/LayoutAttribute.h"

#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Style.h"
#include "ui/toolkit/Values.h"

#include <algorithm>
#include <cwctype>

namespace xcgui {
namespace {

constexpr size_t kMaxIdLength = 200;  // global atoms hold at most 255 characters

// An id starts with a letter and has only letters, digits and '_': "ok_1" passes, "1a" and "_x" do
// not.
bool IsValidId(const std::wstring& id) {
    if (id.empty() || id.size() > kMaxIdLength || !std::iswalpha(id[0])) return false;
    return std::all_of(id.begin(), id.end(), [](wchar_t c) { return std::iswalnum(c) || c == L'_'; });
}

}  // namespace

// Worded as: bad value "x" of attribute "width" (expected a number), with the file and line put in
// front by RefuseBecause.
AttributeResult CLayoutAttribute::Refuse(const std::wstring& expected) const {
    return RefuseBecause(L"bad value \"" + Value() + L"\" of attribute \"" + Name() + L"\" (expected " + expected + L")");
}

AttributeResult CLayoutAttribute::RefuseBecause(const std::wstring& what) const {
    ReportError(AtLine(m_file, m_attribute.nLine, what));
    return AttributeResult::Refused;
}

// On refusal the flag keeps whatever it held before.
AttributeResult CLayoutAttribute::ReadFlag(bool* flag) const {
    bool read = false;
    if (!ParseBool(Value(), &read)) return Refuse(L"true or false");
    *flag = read;
    return AttributeResult::Applied;
}

// The form is checked before the id is inserted, so a malformed id never takes a name; the set is
// shared by the whole layout, so a second element with the same id is refused.
AttributeResult CLayoutAttribute::ReadId(std::wstring* id) const {
    if (!IsValidId(Value())) return Refuse(L"a name of letters, digits and _ starting with a letter");
    if (!m_ids.insert(Value()).second) return RefuseBecause(L"duplicate id \"" + Value() + L"\"");
    *id = Value();
    return AttributeResult::Applied;
}

// A name that is no style attribute gives NotKnown, leaving the caller to try its base class; an
// invalid look value is reported here with the text the style reader built.
AttributeResult CLayoutAttribute::ApplyStyle(CStyle& style) const {
    std::wstring error;
    switch (ApplyStyleAttribute(style, m_attribute, &m_resources, m_file, &error)) {
    case StyleResult::Applied:
        return AttributeResult::Applied;
    case StyleResult::Invalid:
        ReportError(error);
        return AttributeResult::Refused;
    case StyleResult::NotAStyleAttribute:
        break;
    }
    return AttributeResult::NotKnown;
}

}  // namespace xcgui
