// Strict parsers for attribute values of layouts and resource files. Each
// returns false (output untouched) when the text is not exactly one value of
// the kind; the caller reports the attribute with its file and line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace xcgui {

using Argb = uint32_t;  // 0xAARRGGBB

bool ParseInt(const std::wstring& text, int* value);
bool ParseBool(const std::wstring& text, bool* value);
// "#RRGGBB", "#AARRGGBB" or "none" (fully transparent).
bool ParseColorLiteral(const std::wstring& text, Argb* value);
// "a,b" and "a,b,c,d" lists of integers.
bool ParseIntPair(const std::wstring& text, int* first, int* second);
bool ParseIntQuad(const std::wstring& text, int values[4]);

inline Argb MakeArgb(BYTE alpha, COLORREF color) {
    return (static_cast<Argb>(alpha) << 24) | (static_cast<Argb>(GetRValue(color)) << 16) |
           (static_cast<Argb>(GetGValue(color)) << 8) | GetBValue(color);
}
inline BYTE AlphaOf(Argb c) { return static_cast<BYTE>(c >> 24); }
inline COLORREF ToColorRef(Argb c) {
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}
// fg drawn with its alpha over an opaque bg, as one opaque colour.
Argb BlendOver(Argb foreground, Argb background);

}  // namespace xcgui
