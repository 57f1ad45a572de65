// The removal's exit codes: each result as the README's table names it, and
// never a success for a result the mapping does not know.
#include "uninstaller/RemovalExitCode.h"

#include <gtest/gtest.h>

namespace {

TEST(RemovalExitCodeTest, EachResultHasItsDocumentedCode) {
    const struct {
        RemovalResult result;
        int code;
    } cases[] = {
        {RemovalResult::Removed, 0},
        {RemovalResult::NotProductFolder, 1603},
        {RemovalResult::ProtectedFolder, 1603},
        {RemovalResult::BatchNotWritten, 1603},
        {static_cast<RemovalResult>(99), 1603},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ExitCodeValue(ExitCodeOf(entry.result)), entry.code) << static_cast<int>(entry.result);
}

}  // namespace
