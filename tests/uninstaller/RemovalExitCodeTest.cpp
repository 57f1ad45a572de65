// The removal's exit codes: each result as the README's table names it, and
// never a success for a result the mapping does not know.
#include "uninstaller/RemovalExitCode.h"

#include "tests/support/ExitCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(RemovalExitCodeTest, EachResultHasItsDocumentedCode) {
    const testsupport::CExitCodeCase<RemovalResult> cases[] = {
        {RemovalResult::Removed, 0},
        {RemovalResult::NotProductFolder, 1603},
        {RemovalResult::ProtectedFolder, 1603},
        {RemovalResult::BatchNotWritten, 1603},
    };
    testsupport::ExpectExitCodes(cases, [](RemovalResult result) { return ExitCodeOf(result); });
}

}  // namespace
