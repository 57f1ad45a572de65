// Text conversions of the test programs: UTF-16 paths and window texts to
// UTF-8 for assertion messages and files, and back.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// UTF-16 to UTF-8 (assertion messages, files the programs write as UTF-8),
// the programs' own conversion.
std::string Narrow(const std::wstring& text);
// UTF-8 to UTF-16; empty for bytes that are not UTF-8, which a test then
// sees as a mismatch rather than as text with replacement characters.
std::wstring Widen(const std::string& bytes);

// The local date yyyymmdd of seconds since 1970, through the C runtime's
// calendar (not the Win32 one the installer writes it with).
std::wstring LocalDate(std::int64_t secondsSince1970);

}  // namespace testsupport
