// What a script or package manager learns of an install: the one place that
// turns the install sequence's outcome into the program's exit code, for the
// wizard, the passive and the silent run alike.
#pragma once

#include "installer/InstallSequence.h"
#include "system/SetupExitCode.h"

// Installed: Success. Cancelled (a stop before the commit, which undid what
// the run had done): UserCancelled. A package that fails its payload check:
// DamagedPackage. A refused folder, a failed (rolled back) copy or no
// installer folder: FatalError. An outcome this function does not know yet
// is a FatalError, never a success.
SetupExitCode ExitCodeOf(const CInstallOutcome& outcome) noexcept;
