// Test helper: a running program that holds a file open without sharing, as
// an editor or a virus scanner may while an install runs. The file is named
// by TAVRIN_HELD_FILE; once it is open, the file TAVRIN_HELD_READY is created.
// Then it waits (at most two minutes) until it is ended. Exit code 2 when the
// file cannot be opened.
#include "system/UniqueHandle.h"

#include <string>
#include <vector>

namespace {

std::wstring Variable(const wchar_t* name) {
    std::vector<wchar_t> value(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return length == 0 || length >= value.size() ? std::wstring() : std::wstring(value.data(), length);
}

}  // namespace

int wmain() {
    const std::wstring file = Variable(L"TAVRIN_HELD_FILE");
    const std::wstring ready = Variable(L"TAVRIN_HELD_READY");
    if (file.empty() || ready.empty()) return 1;
    const CUniqueFileHandle held(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held) return 2;
    {
        const CUniqueFileHandle flag(
            ::CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    ::Sleep(120000);
    return 0;
}
