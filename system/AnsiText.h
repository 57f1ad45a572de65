// Conversions between UTF-16 text and byte text in the system ANSI code page,
// for the calls and files that speak the code page. No function keeps state.
#pragma once

#include <string>

// Wide text -> ANSI code page, up to the first NUL of the input. Returns false
// and leaves `ansi` unchanged when the conversion fails. Characters the code
// page cannot hold become its default character.
bool WideToAnsi(const std::wstring& wide, std::string& ansi);

// ANSI code page -> wide text, up to the first NUL of the input. Returns false
// and leaves `wide` unchanged when the conversion fails.
bool AnsiToWide(const std::string& ansi, std::wstring& wide);
