// The install log: every diagnostic of the install sequence goes to standard
// output (where nobody sees it in a windowed program) and, with a timestamp,
// to "TavrinIP-install.log" in the user's temp folder so support can read it.
#pragma once

#include <string>

// Writes `text` unchanged to standard output and appends one line
// "yyyy-mm-dd hh:mm:ss.mmm <text>" (UTF-8, trailing line breaks of the text
// dropped) to the log file. A log that cannot be opened or written is ignored:
// logging never stops the install. A link or a second name at the log's path
// is refused, never followed (system/SafeFile.h): its entries are lost. Standard output that goes nowhere (no
// handle, or the null device) is not written to. UI thread only (no locking).
void LogInstallDiagnostic(const std::wstring& text) noexcept;

// Only the log line, for diagnostics another routine has already written to
// standard output itself.
void AppendToInstallLog(const std::wstring& text) noexcept;

// Keeps the log file open while it lives, so that a burst of entries (one per
// copied file) opens the file once instead of once per entry. Every entry is
// still written to the file when it is logged; nothing is held back. Scopes
// may nest; the outermost one closes the file. When the log cannot be opened
// at the start, the entries of the burst are lost, as single entries would be.
// UI thread only, like the log itself.
class CInstallLogBurst {
public:
    CInstallLogBurst() noexcept;
    ~CInstallLogBurst();
    CInstallLogBurst(const CInstallLogBurst&) = delete;
    CInstallLogBurst& operator=(const CInstallLogBurst&) = delete;
};

// Full path of the log file: the user's temp folder + "TavrinIP-install.log".
// Empty when the temp folder cannot be determined.
std::wstring InstallLogPath() noexcept;
