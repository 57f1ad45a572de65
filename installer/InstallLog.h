// The install log: every diagnostic of the install sequence goes to standard
// output (where nobody sees it in a windowed program) and, with a timestamp,
// to "TavrinIP-install.log" in the user's temp folder so support can read it.
// The writer is the one both programs share (system/DiagnosticLog.h).
#pragma once

#include "system/DiagnosticLog.h"

#include <string>

// Writes `text` whole to standard output and appends one timestamped UTF-8
// line to the log file (LogDiagnostic). A log that cannot be opened or
// written is ignored: logging never stops the install. A link or a second
// name at the log's path is refused, never followed. Any thread may call it.
inline void LogInstallDiagnostic(const std::wstring& text) noexcept { LogDiagnostic(text); }

// Only the log line, for diagnostics another routine has already written to
// standard output itself.
inline void AppendToInstallLog(const std::wstring& text) noexcept { AppendToDiagnosticLog(text); }

// Keeps the log file open while it lives (one open for a burst of entries,
// such as one per copied file); see CDiagnosticLogBurst.
using CInstallLogBurst = CDiagnosticLogBurst;

// Full path of the log file: the user's temp folder + "TavrinIP-install.log".
// Empty when the temp folder cannot be determined.
inline std::wstring InstallLogPath() noexcept { return DiagnosticLogPath(); }
