// The hidden start and the output capture shared by LaunchHidden,
// RunCommandCapture and the system tools, and the copy of a command line into
// the fixed launch buffer. Internal to system/.
#pragma once

#include "system/SystemTool.h"

#include <string>
#include <vector>

// Copies the command line into a zero-filled buffer of kLaunchBufferUnits
// units. Returns false (buffer untouched) when it does not fit or holds a NUL
// unit: a command line is refused rather than cut.
bool CopyToLaunchBuffer(const std::wstring& commandLine, std::vector<wchar_t>& buffer) noexcept;

// CreateProcessW in a new console, hidden, no handle inheritance, in
// how.workingFolder or else System32 (never the caller's current folder;
// -1 when System32 cannot be told); the process handle goes to how.process
// or is closed at once. `application` is the full
// path of the program, or null for the first word of the command line (then
// the system searches for it: give only full paths). Returns 0 or -1; on
// failure the error code goes to standard output and the log through
// how.failureFormat (ReportToolStartFailure).
int StartHiddenConsole(const wchar_t* application, const std::wstring& commandLine, const CToolStart& how) noexcept;

// RunCommandCapture with an explicit program path (null: as above), with
// System32 as the child's current folder (empty text when it cannot be told).
std::string CaptureCommandOutput(const wchar_t* application, const std::wstring& commandLine) noexcept;
