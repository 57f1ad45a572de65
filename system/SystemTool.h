// Starting the system's own command-line tools (route, taskkill, cmd) from the
// System32 folder, never by a search. The setup runs elevated from wherever it
// was downloaded: a search would look in the program's folder and the current
// folder first, and a planted route.exe there would run as administrator.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

// The System32 folder (GetSystemDirectoryW) without a trailing backslash;
// empty when the system does not tell it.
std::wstring SystemFolder() noexcept;

// "<System32>\<toolName>.exe" from GetSystemDirectoryW, for a bare tool name
// such as L"route". Empty when the folder cannot be read or the name holds a
// path separator, a drive colon or a dot (only a plain name is resolved).
std::wstring SystemToolPath(const std::wstring& toolName) noexcept;

// Where and how a tool is started; the defaults are a new hidden console in
// System32, with nothing waited for.
struct CToolStart {
    // Current folder of the tool; null means System32. The caller's own is
    // never handed on: whoever started the setup chose it, and a program
    // that a tool or script looks up there would run elevated. Give only a
    // folder that only Administrators can write.
    const wchar_t* workingFolder = nullptr;
    // When not null, receives the tool's process handle (the caller owns it).
    HANDLE* process = nullptr;
    // printf format with one %d, written to standard output and the log with
    // the error code when the tool cannot be started.
    const char* failureFormat = "error code:%d/n";
};

// Writes how.failureFormat with `error` to standard output and, like every
// other diagnostic, to the log (LogDiagnostic): a start that failed.
void ReportToolStartFailure(const CToolStart& how, DWORD error) noexcept;

// The one way the programs start a system tool: CreateProcessW with the full
// System32 path as the application and "<toolName> <arguments>" as the command
// line (what the tool sees as its own command line), in a new hidden console,
// no handle inheritance, with System32 as its current folder unless
// how.workingFolder names another. Returns 0 when the tool was started, -1 when not
// (unknown folder, a command line of kLaunchBufferUnits units or more, or
// CreateProcessW failed); the error is then also left in GetLastError.
int StartSystemTool(const std::wstring& toolName, const std::wstring& arguments,
                    const CToolStart& how = CToolStart()) noexcept;

// `command` as cmd's /c takes it: the interpreter strips the first and the
// last quote of what follows /c, so an outer pair is added for it to strip
// and the command's own quotes (those that keep a path whole) stay as written.
std::wstring QuoteForCmd(const std::wstring& command);

// Runs the System32 tool the same way (System32 its current folder) but
// hidden in the caller's console with
// standard output and standard error captured, and returns what it printed
// (see RunCommandCapture). Empty text when it cannot be started. Blocks until
// the tool and whatever it started close their output: worker threads only.
std::string RunSystemToolCapture(const std::wstring& toolName, const std::wstring& arguments) noexcept;
