// The version resource of a program file, as the shell and the uninstall
// entry read it.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

struct CVersionResource {
    bool loaded = false;       // false: no resource, or it could not be read
    VS_FIXEDFILEINFO fixed{};  // the numbers
};

// The numbers of `program`'s version resource.
CVersionResource ReadVersionResource(const std::wstring& program);

// The text `name` ("FileVersion", "CompanyName", ...) of the first language
// of `program`'s version resource; empty when there is none.
std::wstring VersionResourceText(const std::wstring& program, const wchar_t* name);

}  // namespace testsupport
