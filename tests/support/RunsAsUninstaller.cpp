// Linked (as an object, so that the linker keeps it) into the test programs
// that stand in for the uninstaller: its log file, its report's type and
// version. Set before main, before any test or worker runs.
#include "system/ProgramIdentity.h"

namespace {

[[maybe_unused]] const bool g_bRunsAsUninstaller = (SetProgramIdentity(kUninstallerIdentity), true);

}  // namespace
