// Text conversions of the test programs; see TestText.h.
#include "tests/support/TestText.h"

#include "system/Utf8Text.h"

#include <windows.h>

#include <ctime>
#include <cwchar>

namespace testsupport {

std::string Narrow(const std::wstring& text) { return Utf8Of(text); }

std::wstring Widen(const std::string& bytes) {
    std::wstring text;
    Utf8ToWide(bytes, text);
    return text;
}

std::wstring LocalDate(std::int64_t secondsSince1970) {
    const __time64_t time = secondsSince1970;
    std::tm local{};
    // If the C runtime cannot convert this time, the result is an empty string.
    if (_localtime64_s(&local, &time) != 0) return std::wstring();
    wchar_t text[16] = {};
    // Eight digits and a terminator fit easily into the 16-character buffer.
    std::wcsftime(text, 16, L"%Y%m%d", &local);
    return text;
}

}  // namespace testsupport
