// Command lines of the programs that system/ starts: the quoting of one
// argument and the fixed-size launch buffer CreateProcessW writes into.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Size of the writable command-line buffer handed to CreateProcessW, in UTF-16
// units with the terminating NUL: a command line of kLaunchBufferUnits units or
// more is refused, never cut.
inline constexpr std::size_t kLaunchBufferUnits = 1024;

// Wraps one argument in double quotes so that a path with blanks stays one
// argument (and CreateProcessW cannot take "C:\Program" for the program).
// Embedded quotes and the backslashes before them are escaped the way the C
// runtime splits arguments. Build every command line that carries a path with it.
std::wstring QuoteCommandArgument(const std::wstring& argument);

// Copies the command line into a zero-filled buffer of kLaunchBufferUnits
// units. Returns false (buffer untouched) when it does not fit or holds a NUL
// unit: a command line is refused rather than cut.
bool CopyToLaunchBuffer(const std::wstring& commandLine, std::vector<wchar_t>& buffer) noexcept;
