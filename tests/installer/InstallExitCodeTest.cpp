// The install's exit codes: each outcome of the sequence as the README's
// table names it, and never a success for an outcome the mapping does not know.
#include "installer/InstallExitCode.h"

#include "tests/support/ExitCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallExitCodeTest, EachOutcomeHasItsDocumentedCode) {
    const testsupport::CExitCodeCase<InstallStatus> cases[] = {
        {InstallStatus::Installed, 0},
        {InstallStatus::Cancelled, 1602},
        {InstallStatus::InvalidPath, 1603},
        {InstallStatus::CopyFailed, 1603},
        {InstallStatus::NoInstallerFolder, 1603},
        {InstallStatus::DamagedPackage, 1619},
    };
    testsupport::ExpectExitCodes(cases, [](InstallStatus status) {
        CInstallOutcome outcome;
        outcome.status = status;
        return ExitCodeOf(outcome);
    });
    // The transaction of another session's setup is under way.
    CInstallOutcome busy;
    busy.status = InstallStatus::CopyFailed;
    busy.copy.error = ERROR_INSTALL_ALREADY_RUNNING;
    EXPECT_EQ(ExitCodeValue(ExitCodeOf(busy)), 1618);
}

}  // namespace
