// Conversions of the service client between byte text in the system ANSI code
// page, UTF-16 and UTF-8 (through code page 936); the plain ANSI <-> UTF-16
// pair is system/AnsiText.h. Byte strings are
// std::string and may hold NUL bytes. No function keeps state.
#pragma once

#include "system/AnsiText.h"

#include <string>

// Converts every byte (NUL bytes included) into a buffer of as many wide units
// as the input has bytes, pre-filled with blanks, and returns that buffer up
// to its first NUL. Multi-byte input therefore ends in one blank per unit the
// conversion saved; a failed conversion yields empty text.
std::wstring AnsiToWideUntilNul(const std::string& ansi);

// Reads the input up to its first NUL as code page 936 and returns it as UTF-8
// followed by two NUL bytes (the converter's terminator and one more).
std::string GbkToUtf8(const std::string& gbk);
