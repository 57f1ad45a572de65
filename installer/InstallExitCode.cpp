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
        case InstallStatus::CopyFailed:
            // The journal of another session's setup is open: that setup runs.
            if (outcome.copy.error == ERROR_INSTALL_ALREADY_RUNNING) return SetupExitCode::AnotherSetupRunning;
            return SetupExitCode::FatalError;
        case InstallStatus::InvalidPath:
        case InstallStatus::NoInstallerFolder:
            return SetupExitCode::FatalError;
    }
    return SetupExitCode::FatalError;
}
