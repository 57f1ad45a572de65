// The install-time marker "InstallTime.txt" that the uninstaller reads to
// show how long the product has been installed. The time is the moment of the
// install click; the file must end up in the installed product folder.
#pragma once

#include "system/ProductFacts.h"

#include <cstdint>
#include <string>

// The marker's content: "installtime", a blank, the low 32 bits of the time as
// a signed decimal, CR LF ("installtime 1734000000\r\n").
std::string InstallTimeText(std::int64_t secondsSince1970);

// Writes the marker into `folder` (creating or truncating `folder`\InstallTime.txt).
// False when the file cannot be written; nothing is shown.
bool WriteInstallTimeFile(const std::wstring& folder, std::int64_t secondsSince1970) noexcept;

// The marker of the install click at `clickTime` written into the source
// folder "Ventaro" beside the running installer (never the current
// directory), by the worker that runs the install: the click itself only
// takes the time. A read-only package folder is fine, since the sequence
// writes the marker into the product folder after the copy. False when it
// could not be written (a link at the marker's name included), after a log
// line.
bool WriteSourceInstallTime(std::int64_t clickTime) noexcept;
