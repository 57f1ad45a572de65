// Code-page conversions of the service client; see TextConversion.h.
#include "client/TextConversion.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kGbkCodePage = 936;

// The text before the first NUL, as the NUL-terminated Win32 calls see it.
std::string UpToNul(const std::string& text) {
    return text.substr(0, std::strlen(text.c_str()));
}

}  // namespace

std::wstring AnsiToWideUntilNul(const std::string& ansi) {
    if (ansi.empty()) return std::wstring();
    std::vector<wchar_t> buffer(ansi.size() + 1, L' ');
    buffer.back() = L'\0';
    const int converted = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                buffer.data(), static_cast<int>(ansi.size()));
    if (converted == 0) return std::wstring();
    return std::wstring(buffer.data());
}

std::string GbkToUtf8(const std::string& gbk) {
    const std::string input = UpToNul(gbk);
    std::wstring wide;
    const int wideSize = ::MultiByteToWideChar(kGbkCodePage, 0, input.c_str(), -1, nullptr, 0);
    if (wideSize > 0) {
        std::vector<wchar_t> buffer(static_cast<size_t>(wideSize), L'\0');
        if (::MultiByteToWideChar(kGbkCodePage, 0, input.c_str(), -1, buffer.data(), wideSize) != 0)
            wide.assign(buffer.data());
    }
    std::string utf8;
    const int utf8Size = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (utf8Size > 0) {
        std::vector<char> buffer(static_cast<size_t>(utf8Size), '\0');
        if (::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, buffer.data(), utf8Size, nullptr, nullptr) != 0)
            utf8.assign(buffer.data());
    }
    // The converter's terminator plus one more NUL, as the request builder expects.
    utf8.push_back('\0');
    utf8.push_back('\0');
    return utf8;
}
