// Attribute value parsers (see Values.h).
#include "ui/toolkit/Values.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace xcgui {
namespace {

// Splits on every comma and parses each piece with ParseInt, so spaces around a number are
// allowed, but an empty piece fails the whole list, as in "1,,2" or "1,". Example: " 3, 4" gives
// {3, 4}. *values is written only on success.
bool SplitInts(const std::wstring& text, std::vector<int>* values) {
    std::vector<int> parsed;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(L',', start);
        int value = 0;
        // The last piece runs from start to the end of the text, because comma is npos there.
        if (!ParseInt(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start), &value)) {
            return false;
        }
        parsed.push_back(value);
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    *values = std::move(parsed);
    return true;
}

// Strips leading and trailing whitespace as iswspace judges it; all-blank text becomes empty.
std::wstring Trimmed(const std::wstring& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// Decimal only, with an optional '-'; a leading '+' or any inner space is refused.
bool ParseInt(const std::wstring& text, int* value) {
    const std::wstring trimmed = Trimmed(text);
    // Ten characters at most, so the digits always fit in a long long before the range check.
    if (trimmed.empty() || trimmed.size() > 10) return false;
    size_t i = 0;
    bool negative = false;
    if (trimmed[0] == L'-') {
        negative = true;
        i = 1;
    }
    // A lone "-" has no digits.
    if (i == trimmed.size()) return false;
    long long result = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < L'0' || trimmed[i] > L'9') return false;
        result = result * 10 + (trimmed[i] - L'0');
    }
    if (negative) result = -result;
    if (result < -100000 || result > 100000) return false;  // no layout needs more
    *value = static_cast<int>(result);
    return true;
}

// Exact, case-sensitive match with no trimming: " true" and "True" are refused.
bool ParseBool(const std::wstring& text, bool* value) {
    if (text == L"true" || text == L"1") {
        *value = true;
        return true;
    }
    if (text == L"false" || text == L"0") {
        *value = false;
        return true;
    }
    return false;
}

bool ParseColorLiteral(const std::wstring& text, Argb* value) {
    if (text == L"none" || text == L"transparent") {
        *value = 0;
        return true;
    }
    // Seven characters are '#' plus RRGGBB; nine are '#' plus AARRGGBB, which fills all 32 bits.
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != L'#') return false;
    Argb result = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        int digit = 0;
        if (c >= L'0' && c <= L'9') {
            digit = c - L'0';
        } else if (c >= L'a' && c <= L'f') {
            digit = c - L'a' + 10;
        } else if (c >= L'A' && c <= L'F') {
            digit = c - L'A' + 10;
        } else {
            return false;
        }
        // Each hex digit shifts in four bits: "#336699" builds 0x336699.
        result = (result << 4) | static_cast<Argb>(digit);
    }
    // With no alpha given, the colour is opaque: 0x336699 becomes 0xFF336699.
    if (text.size() == 7) result |= 0xFF000000u;
    *value = result;
    return true;
}

bool ParseIntPair(const std::wstring& text, int* first, int* second) {
    std::vector<int> values;
    if (!SplitInts(text, &values) || values.size() != 2) return false;
    *first = values[0];
    *second = values[1];
    return true;
}

bool ParseIntQuad(const std::wstring& text, int values[4]) {
    std::vector<int> parsed;
    if (!SplitInts(text, &parsed) || parsed.size() != 4) return false;
    for (int i = 0; i < 4; ++i) values[i] = parsed[static_cast<size_t>(i)];
    return true;
}

Argb BlendOver(Argb foreground, Argb background) {
    const unsigned alpha = AlphaOf(foreground);
    auto channel = [&](int shift) {
        const unsigned f = (foreground >> shift) & 0xFF;
        const unsigned b = (background >> shift) & 0xFF;
        // Rounds to nearest. With alpha 128, f = 255 and b = 0: (32640 + 127) / 255 = 128.
        return ((f * alpha + b * (255 - alpha) + 127) / 255) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

}  // namespace xcgui
