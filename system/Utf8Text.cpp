// UTF-8 conversions; see Utf8Text.h.
#include "system/Utf8Text.h"

#include <winsock2.h>
#include <windows.h>

// WideCharToMultiByte with no buffer returns the byte count; the second call fills a string of
// exactly that size, and the explicit input length keeps a terminator out.
std::string Utf8Of(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    // A failed conversion gives zero and returns the same empty string as empty input.
    if (size <= 0) return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    return bytes;
}

bool Utf8ToWide(std::string_view utf8, std::wstring& wide) {
    if (utf8.empty()) {
        wide.clear();
        return true;
    }
    // With MB_ERR_INVALID_CHARS this sizing call returns 0 on malformed bytes, so false comes back
    // before `wide` changes.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return false;
    std::wstring result(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                          length);
    wide = std::move(result);
    return true;
}
