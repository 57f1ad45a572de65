// Where the toolkit's diagnostics go: standard output (UTF-8), the debugger
// (OutputDebugStringW) and, when enabled, XCGUI.log beside the program. The
// last load error is kept for XC_GetLastLoadError. Any thread may call these.
#pragma once

#include <string>

namespace xcgui {

// A load error: the layout or resource being read is refused.
void ReportError(const std::wstring& text) noexcept;
// A problem that the toolkit works around (e.g. an unknown font name).
void ReportWarning(const std::wstring& text) noexcept;
// "<file>(<line>): <what>" as every file-related diagnostic is written.
std::wstring AtLine(const std::wstring& file, unsigned line, const std::wstring& what);
// "<api> failed: <code>" for a failed Win32 call (reads GetLastError).
std::wstring ApiFailure(const wchar_t* api, unsigned long code);

void EnableDebugFile(bool enable) noexcept;
std::wstring LastLoadError();
void ClearLastLoadError() noexcept;

}  // namespace xcgui
