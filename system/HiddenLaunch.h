// Starting programs in a hidden console without waiting for them: the start
// that LaunchHidden and the system tools share, and the taskkill step that
// may precede a start. Every command line is UTF-16; any thread may call these.
#pragma once

#include "system/SystemTool.h"

#include <string>

// CreateProcessW in a new console, hidden, no handle inheritance, in
// how.workingFolder or else System32 (never the caller's current folder;
// -1 when System32 cannot be told); the process handle goes to how.process
// or is closed at once. `application` is the full
// path of the program, or null for the first word of the command line (then
// the system searches for it: give only full paths). Returns 0 or -1; on
// failure the error code goes to standard output and the log through
// how.failureFormat (ReportToolStartFailure).
int StartHiddenConsole(const wchar_t* application, const std::wstring& commandLine, const CToolStart& how) noexcept;

// Starts the command line in a new hidden console, with System32 as its
// current folder, and does not wait for it.
// When imageToStop is not empty, StopImageByTaskkill(imageToStop) is started
// first (also not waited for). Returns 0 when the process was created, -1 when
// not; a failure writes "error code:%d/n" with the error to standard output.
int LaunchHidden(const std::wstring& commandLine, const std::wstring& imageToStop) noexcept;

// Starts `taskkill /f /t /im "<imageName>"` hidden, without waiting; an empty
// name does nothing. The outcome is not reported.
void StopImageByTaskkill(const std::wstring& imageName) noexcept;
