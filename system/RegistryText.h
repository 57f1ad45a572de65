// Reading and writing text values of the registry: one reader for every
// value the programs read back, with the rules each value is held to.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

// What a read accepts. Values never read past what the system stored, also
// when it stored no terminating NUL.
struct CRegistryTextRules {
    // A longer value is refused whole, never cut.
    DWORD maxBytes = 65536;
    // False: REG_SZ and REG_EXPAND_SZ (left unexpanded) only. True: any
    // type's bytes are read as UTF-16 text.
    bool anyType = false;
    // True: an odd last byte is dropped; false: it is read as a unit of its
    // own, as a zeroed buffer of the value's size holds it.
    bool wholeUnitsOnly = false;
};

// Reads value `name` of `root`\`subkey` up to its first NUL into `value`.
// False, with `value` untouched, when the key or value is missing, the value
// breaks the rules or cannot be read.
bool ReadRegistryText(HKEY root, const std::wstring& subkey, const std::wstring& name, std::wstring& value,
                      const CRegistryTextRules& rules = {}) noexcept;

// Writes `value` with its terminator as REG_SZ `name` of the open `key`.
LSTATUS WriteRegistryString(HKEY key, const wchar_t* name, const std::wstring& value) noexcept;

// Creates or opens `root`\`subkey` and writes REG_SZ `name` = `value`. True
// when the key could be opened and the value written.
bool WriteRegistryText(HKEY root, const std::wstring& subkey, const std::wstring& name,
                       const std::wstring& value) noexcept;
