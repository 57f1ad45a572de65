// The install without any window or message box (Install.exe /S): the same
// job, steps, service lookup and reports as a one-click install in the
// wizard; what the wizard would show goes to the log, the outcome to the
// exit code, and the product is not started.
#pragma once

#include "system/SetupExitCode.h"

#include <string>

// How long a silent run still waits, once the install has ended, for the
// service lookup and the install report: the report's own transfer limit
// (5 s) and a little more. A black-holed service costs no more than this.
inline constexpr unsigned long kSilentServiceWaitMs = 6000;

// Installs into `installFolder` (the /D= text, checked like the custom
// page's folder) or, when null, the remembered or default folder. A refused
// folder ends the run with FatalError before anything is touched. Runs on
// the program's main thread, which it pumps; the setup lock and COM are the
// caller's.
SetupExitCode RunSilentInstall(const std::wstring* installFolder) noexcept;
