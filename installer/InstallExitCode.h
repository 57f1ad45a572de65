// What a script or package manager learns of an install: the one place that
// turns the install sequence's outcome into the program's exit code, for the
// wizard, the passive and the silent run alike.
#pragma once

#include "installer/InstallSequence.h"
#include "system/SetupExitCode.h"

// Installed: Success. Cancelled (a stop during the copy, which took away what
// it had made): UserCancelled. A refused folder, a failed copy or no
// installer folder: FatalError, since nothing was registered. An outcome this
// function does not know yet is a FatalError, never a success.
SetupExitCode ExitCodeOf(const CInstallOutcome& outcome) noexcept;
