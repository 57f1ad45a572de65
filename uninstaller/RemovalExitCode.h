// What a script or package manager learns of a removal: the one place that
// turns the removal's result into UnInstall.exe's exit code, for the wizard
// and the silent run alike.
#pragma once

#include "system/SetupExitCode.h"
#include "uninstaller/ProductRemoval.h"

// Removed: Success. Refused (not the product's folder, or a protected one):
// FatalError, nothing was deleted. Removed without a clean-up batch: also
// FatalError, since the folder and the uninstaller stay behind. An unknown
// result is a FatalError, never a success.
SetupExitCode ExitCodeOf(RemovalResult result) noexcept;
