// The removal without any window, question or message box (UnInstall.exe
// /S): the same removal worker, clean-up batch, service lookup and report as
// the wizard's shortest path (page 3's confirmation); no questionnaire and no
// reason is ever sent. What the wizard would show goes to the log, the
// outcome to the exit code.
#pragma once

#include "system/SetupExitCode.h"

// How long a silent removal still waits, once the removal has ended, for the
// service lookup and the uninstall report: as long as the wizard lets a
// report run after its window, well inside the clean-up batch's delay before
// it deletes this program.
inline constexpr unsigned long kSilentRemovalServiceWaitMs = 3000;

// Removes the product this uninstaller belongs to (its own folder). Runs on
// the program's main thread, which it pumps; the setup lock and COM are the
// caller's.
SetupExitCode RunSilentRemoval() noexcept;
