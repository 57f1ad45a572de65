// The hidden start shared by LaunchHidden and the route repair, and the copy of
// a command line into the fixed launch buffer. Internal to system/.
#pragma once

#include <string>
#include <vector>

// Copies the command line into a zero-filled buffer of kLaunchBufferUnits
// units. Returns false (buffer untouched) when it does not fit or holds a NUL
// unit: a command line is refused rather than cut.
bool CopyToLaunchBuffer(const std::wstring& commandLine, std::vector<wchar_t>& buffer) noexcept;

// CreateProcessW in a new console, hidden, no handle inheritance, handles
// closed at once. Returns 0 or -1; on failure the error code goes to standard
// output through `failureFormat` (one %d).
int StartHiddenConsole(const std::wstring& commandLine, const char* failureFormat) noexcept;
