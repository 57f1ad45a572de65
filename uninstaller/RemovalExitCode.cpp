// The removal's exit code; see RemovalExitCode.h.
#include "uninstaller/RemovalExitCode.h"

SetupExitCode ExitCodeOf(RemovalResult result) noexcept {
    switch (result) {
        case RemovalResult::Removed:
            return SetupExitCode::Success;
        case RemovalResult::NotProductFolder:
        case RemovalResult::ProtectedFolder:
        case RemovalResult::BatchNotWritten:
            return SetupExitCode::FatalError;
    }
    // Reached only by a value outside the four named results, such as an integer cast to
    // RemovalResult; it counts as a failure, never as Success.
    return SetupExitCode::FatalError;
}
