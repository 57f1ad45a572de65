// Registry text values; see RegistryText.h.
#include "system/RegistryText.h"

#include "system/UniqueHandle.h"

#include <cwchar>
#include <vector>

bool ReadRegistryText(HKEY root, const std::wstring& subkey, const std::wstring& name, std::wstring& value,
                      const CRegistryTextRules& rules) noexcept {
    try {
        CUniqueRegKey key;
        if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
        const auto isText = [](DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; };
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
            return false;
        }
        if ((!rules.anyType && !isText(type)) || bytes > rules.maxBytes) return false;
        // Two spare units, always zero: the system may write a terminator at
        // the end of the data even when the size offered leaves no room for
        // it, and a value stored without one still ends inside the buffer.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
        DWORD size = bytes;
        // A value that grew in between is refused (ERROR_MORE_DATA).
        if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &size) != ERROR_SUCCESS) {
            return false;
        }
        if (!rules.anyType && !isText(type)) return false;
        const size_t units = rules.wholeUnitsOnly ? size / sizeof(wchar_t) : (size + 1) / sizeof(wchar_t);
        value.assign(buffer.data(), ::wcsnlen(buffer.data(), units));
        return true;
    } catch (...) {
        return false;
    }
}

LSTATUS WriteRegistryString(HKEY key, const wchar_t* name, const std::wstring& value) noexcept {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

bool WriteRegistryText(HKEY root, const std::wstring& subkey, const std::wstring& name,
                       const std::wstring& value) noexcept {
    CUniqueRegKey key;
    if (::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    return WriteRegistryString(key.get(), name.c_str(), value) == ERROR_SUCCESS;
}
