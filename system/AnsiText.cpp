// ANSI code page conversions; see AnsiText.h.
#include "system/AnsiText.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The text before the first NUL, as the NUL-terminated Win32 calls see it.
std::wstring UpToNul(const std::wstring& text) {
    return text.substr(0, std::wcslen(text.c_str()));
}

std::string UpToNul(const std::string& text) {
    return text.substr(0, std::strlen(text.c_str()));
}

}  // namespace

bool WideToAnsi(const std::wstring& wide, std::string& ansi) {
    const std::wstring input = UpToNul(wide);
    // -1: the whole NUL-terminated input, so the size includes the terminator.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, input.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, input.c_str(), -1, buffer.data(), size, nullptr, nullptr) == 0)
        return false;
    ansi.assign(buffer.data());
    return true;
}

bool AnsiToWide(const std::string& ansi, std::wstring& wide) {
    const std::string input = UpToNul(ansi);
    const int size = ::MultiByteToWideChar(CP_ACP, 0, input.c_str(), -1, nullptr, 0);
    if (size <= 0) return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(size), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, input.c_str(), -1, buffer.data(), size) == 0) return false;
    wide.assign(buffer.data());
    return true;
}
