// The diagnostics of both programs: what a windowed program would otherwise
// print where nobody sees it goes to standard output and, with a timestamp,
// to a log in the user's temp folder that a support desk can ask for. The
// installer writes "TavrinIP-install.log", the uninstaller
// "TavrinIP-uninstall.log" (the running program's identity names the file).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/SafeFile.h"

#include <string>

// The log file's name in the temp folder, for this program.
const wchar_t* DiagnosticLogFileName() noexcept;

// Full path of the log file: the user's temp folder + DiagnosticLogFileName().
// Empty when the temp folder cannot be determined.
std::wstring DiagnosticLogPath() noexcept;

// Writes `text` to standard output whole and appends one line
// "yyyy-mm-dd hh:mm:ss.mmm <text>" (UTF-8, inner line breaks shown as " | ",
// trailing ones dropped) to the log file. The first entry of a run is
// preceded by the run's header line (DiagnosticRunHeader). A log that cannot
// be opened or written is ignored: logging never stops the work. A link or a
// second name at the log's path is refused, never followed
// (system/SafeFile.h): its entries are lost. Any thread may call it.
void LogDiagnostic(const std::wstring& text) noexcept;

// From now on every log line is also appended to `path` (the /LOG= switch;
// relative to the current folder), starting with the run's header. The file
// is opened once, link-safe like the log itself (OpenForAppendRefusingLinks):
// the administrator's folder may be one an ordinary program can write. On
// any result but Opened nothing is written there and `error` holds the
// system's code. Call it once, early in the program entry.
SafeFileStatus StartDiagnosticLogCopy(const std::wstring& path, DWORD& error) noexcept;

// Closes the copy; later lines go to the log only. The programs keep theirs
// to the end; tests close it to remove its folder.
void StopDiagnosticLogCopy() noexcept;

// Only the log line, for diagnostics already written to standard output.
void AppendToDiagnosticLog(const std::wstring& text) noexcept;

// Only standard output, whole whatever the code page: a console gets the
// UTF-16 text itself (WriteConsoleW), a file or pipe gets UTF-8. Output that
// goes nowhere (no handle, or the null device) is not written.
void WriteDiagnosticToStandardOutput(const std::wstring& text) noexcept;

// "<program> <version> on Windows <major>.<minor>.<build>[ <service pack>]":
// the first line each run writes to its log, so that support knows what ran
// where. Windows' own numbers (RtlGetVersion), not the compatibility ones.
std::wstring DiagnosticRunHeader();

// The system's text for a Win32 error code (FormatMessageW, line breaks
// removed), or "error <code>" when the system has none.
std::wstring SystemMessageText(DWORD error);

// "error <code>: <system text>", the way a diagnostic names a failure's reason.
std::wstring SystemReasonText(DWORD error);

// Logs "<api> failed for <path>: error <code>: <system text>" (LogDiagnostic):
// the one shape in which every failed call is written, so that support reads
// the call, what it acted on and the system's reason alike everywhere. Out
// of memory for the text: the entry is lost, the caller goes on.
void LogApiFailure(const std::wstring& api, const std::wstring& path, DWORD error) noexcept;

// Keeps the log file open while it lives, so that a burst of entries (one per
// copied or deleted file) opens the file once instead of once per entry. Every
// entry is still written when it is logged; nothing is held back. Scopes may
// nest, also on several threads; the last one to end closes the file. When
// the log cannot be opened at the start, the burst's entries are lost, as
// single entries would be.
class CDiagnosticLogBurst {
public:
    CDiagnosticLogBurst() noexcept;
    ~CDiagnosticLogBurst();
    CDiagnosticLogBurst(const CDiagnosticLogBurst&) = delete;
    CDiagnosticLogBurst& operator=(const CDiagnosticLogBurst&) = delete;
};
