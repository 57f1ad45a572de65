// An element as a screen reader reads it: its own IAccessible (from
// AccessibleObjectFromWindow, in this process or another), asked for role,
// state, name and value. The tests that link it link oleacc, oleaut32, ole32
// and uuid.
#pragma once

#include <windows.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <type_traits>

namespace testsupport {

struct CAccessibleReading {
    bool ok = false;        // role, state and name were read
    bool hasValue = false;  // the element answered for its value too
    LONG role = 0;
    LONG state = 0;
    std::wstring name;
    std::wstring value;
};

namespace detail {

struct CBstrFree {
    void operator()(BSTR text) const noexcept { ::SysFreeString(text); }
};
using CUniqueBstr = std::unique_ptr<std::remove_pointer_t<BSTR>, CBstrFree>;

inline VARIANT SelfChild() {
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// The text of a BSTR getter, or false when the call failed.
template <typename Getter>
bool ReadText(Getter get, std::wstring& text) {
    BSTR raw = nullptr;
    const HRESULT result = get(&raw);
    const CUniqueBstr owned(raw);
    if (FAILED(result)) return false;
    text.assign(raw != nullptr ? raw : L"", raw != nullptr ? ::SysStringLen(raw) : 0);
    return true;
}

}  // namespace detail

inline CAccessibleReading ReadAccessible(HWND element) {
    CAccessibleReading reading;
    Microsoft::WRL::ComPtr<IAccessible> accessible;
    if (FAILED(::AccessibleObjectFromWindow(element, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                            reinterpret_cast<void**>(accessible.GetAddressOf()))) ||
        !accessible) {
        return reading;
    }
    const VARIANT self = detail::SelfChild();
    VARIANT role;
    VARIANT state;
    ::VariantInit(&role);
    ::VariantInit(&state);
    if (FAILED(accessible->get_accRole(self, &role)) || role.vt != VT_I4) return reading;
    if (FAILED(accessible->get_accState(self, &state)) || state.vt != VT_I4) return reading;
    if (!detail::ReadText([&](BSTR* out) { return accessible->get_accName(self, out); }, reading.name))
        return reading;
    reading.ok = true;
    reading.role = role.lVal;
    reading.state = state.lVal;
    reading.hasValue =
        detail::ReadText([&](BSTR* out) { return accessible->get_accValue(self, out); }, reading.value);
    return reading;
}

}  // namespace testsupport
