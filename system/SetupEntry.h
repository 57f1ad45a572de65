// The first steps both setup programs take with their command line and the
// setup lock, before any window: the /LOG= copy, the usage, a bad switch,
// and a second setup, each shown or only logged as the run's mode allows.
#pragma once

#include "system/SetupCommandLine.h"
#include "system/SingleInstance.h"

// Reads the process's command line (GetCommandLineW) with the switches
// `accepted`, starts the /LOG= copy of the log (a refused path is logged and
// the run goes on), and logs the command line. True when the program runs
// on with `parsed`. False when it ends here with `exitCode`: /? or /HELP
// (the usage in a message box, or in the log when silent; Success), or a bad
// switch (the usage in a box, or a log line when silent; BadCommandLine).
// The program's identity must be set.
bool ReadSetupCommandLine(const CSetupSwitchSet& accepted, CSetupCommandLine& parsed,
                          SetupExitCode& exitCode) noexcept;

// Takes the setup lock. In the wizard and passive modes a running setup's
// window (found by `names`) is brought to the front, or a box says that
// another setup runs when none can be found (AcquireSetupLockOrShowRunning);
// a silent run only logs. False when another setup holds the lock: the
// program then ends with AnotherSetupRunning.
bool AcquireSetupLockFor(SetupUiMode mode, const CSetupWindowNames& names, CSetupLock& lock) noexcept;
