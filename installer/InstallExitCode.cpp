// The install's exit code; see InstallExitCode.h.
#include "installer/InstallExitCode.h"

SetupExitCode ExitCodeOf(const CInstallOutcome& outcome) noexcept {
    switch (outcome.status) {
        case InstallStatus::Installed:
            return SetupExitCode::Success;
        case InstallStatus::Cancelled:
            return SetupExitCode::UserCancelled;
        case InstallStatus::DamagedPackage:
            return SetupExitCode::DamagedPackage;
        case InstallStatus::InvalidPath:
        case InstallStatus::CopyFailed:
        case InstallStatus::NoInstallerFolder:
            return SetupExitCode::FatalError;
    }
    return SetupExitCode::FatalError;
}
