// Conversions between UTF-16 text, byte text in the system ANSI code page and
// UTF-8 (through code page 936) for the service client. Byte strings are
// std::string and may hold NUL bytes. No function keeps state.
#pragma once

#include <string>

// Wide text -> ANSI code page, up to the first NUL of the input. Returns false
// and leaves `ansi` unchanged when the conversion fails. Characters the code
// page cannot hold become its default character.
bool WideToAnsi(const std::wstring& wide, std::string& ansi);

// ANSI code page -> wide text, up to the first NUL of the input. Returns false
// and leaves `wide` unchanged when the conversion fails.
bool AnsiToWide(const std::string& ansi, std::wstring& wide);

// Converts every byte (NUL bytes included) into a buffer of as many wide units
// as the input has bytes, pre-filled with blanks, and returns that buffer up
// to its first NUL. Multi-byte input therefore ends in one blank per unit the
// conversion saved; a failed conversion yields empty text.
std::wstring AnsiToWideUntilNul(const std::string& ansi);

// Reads the input up to its first NUL as code page 936 and returns it as UTF-8
// followed by two NUL bytes (the converter's terminator and one more).
std::string GbkToUtf8(const std::string& gbk);
