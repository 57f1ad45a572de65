// The install's exit codes: each outcome of the sequence as the README's
// table names it, and never a success for an outcome the mapping does not know.
#include "installer/InstallExitCode.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallExitCodeTest, EachOutcomeHasItsDocumentedCode) {
    const struct {
        InstallStatus status;
        int code;
    } cases[] = {
        {InstallStatus::Installed, 0},
        {InstallStatus::Cancelled, 1602},
        {InstallStatus::InvalidPath, 1603},
        {InstallStatus::CopyFailed, 1603},
        {InstallStatus::NoInstallerFolder, 1603},
        {InstallStatus::DamagedPackage, 1619},
        // A status added later and not mapped yet is a failure.
        {static_cast<InstallStatus>(99), 1603},
    };
    for (const auto& entry : cases) {
        CInstallOutcome outcome;
        outcome.status = entry.status;
        EXPECT_EQ(ExitCodeValue(ExitCodeOf(outcome)), entry.code) << static_cast<int>(entry.status);
    }
    // The transaction of another session's setup is under way.
    CInstallOutcome busy;
    busy.status = InstallStatus::CopyFailed;
    busy.copy.error = ERROR_INSTALL_ALREADY_RUNNING;
    EXPECT_EQ(ExitCodeValue(ExitCodeOf(busy)), 1618);
}

}  // namespace
