// UTF-16 text and UTF-8 bytes, for the files the programs write and read as
// UTF-8: the logs, the setup journal, the payload manifest.
#pragma once

#include <string>
#include <string_view>

// UTF-16 -> UTF-8; empty for empty input (and for text that cannot be
// converted, which well-formed UTF-16 never is).
std::string Utf8Of(std::wstring_view text);

// UTF-8 -> UTF-16, refusing bytes that are not UTF-8. False leaves `wide`
// untouched.
bool Utf8ToWide(std::string_view utf8, std::wstring& wide);
