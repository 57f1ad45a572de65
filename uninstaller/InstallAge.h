// The day counter of the uninstaller's first page: how many days ago the
// product was installed, read from the "InstallTime.txt" marker the installer
// leaves in the product folder.
#pragma once

#include "system/ProductFacts.h"

#include <cstdint>
#include <string>

// What the counter shows while no install time is known: "many".
inline constexpr wchar_t kUnknownDayCount[] = L"很多";

// Longest marker line in bytes, line end excluded; reading stops at a longer one.
inline constexpr std::size_t kMaxInstallTimeLine = 1023;

// Finds the install time in the marker's bytes. Lines are separated by LF (a
// CR before it is dropped); a line whose first whitespace-separated word is
// exactly "installtime" carries the time in its second word, and the last such
// line decides. The time must be a whole decimal number of seconds since
// 1970-01-01 UTC that fits a signed 32-bit value and is above 0: anything else
// (missing, "12ab", overflowing, zero or negative) means no time is known.
// Reading stops at the first line longer than kMaxInstallTimeLine bytes.
// Returns false (installTime untouched) when no time is known.
bool ParseInstallTime(const std::string& marker, std::int32_t& installTime) noexcept;

// Reads `folder`\InstallTime.txt (UTF-16 path) and parses it as above. False
// (installTime untouched) when the file cannot be read or holds no time; the
// reason (the failed call and its error code, or the missing line) goes to
// standard output.
bool LoadInstallTime(const std::wstring& folder, std::int32_t& installTime) noexcept;

// Whole UTC days between the install and now: the UTC midnights passed, so an
// install at 23:59 counts 1 one minute later. Negative for a future install.
int DaysSinceInstall(std::int32_t installTime, std::int32_t now) noexcept;

// Seconds since 1970-01-01 UTC, the low 32 bits as a signed value (the
// marker's own width).
std::int32_t CurrentTime32() noexcept;

// The counter text: the decimal day count, or kUnknownDayCount when
// `installTimeKnown` is false.
std::wstring DayCountText(bool installTimeKnown, std::int32_t installTime, std::int32_t now);

// The counter text for the product in `folder` at the current time: what
// CMainDlg::Create shows in "ID_TextShowDay": "很多" when no time is known,
// empty text only when memory runs out.
std::wstring DayCountTextForFolder(const std::wstring& folder) noexcept;
