// The setup programs' exit codes as the tests meet them: as a process's exit
// code, and the table of what each outcome of a program maps to.
#pragma once

#include "system/SetupExitCode.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace testsupport {

// The code GetExitCodeProcess reports for `code`.
inline DWORD ProcessExitCode(SetupExitCode code) { return static_cast<DWORD>(ExitCodeValue(code)); }

template <typename Outcome>
struct CExitCodeCase {
    Outcome outcome;
    int code;  // as the README's table writes it
};

// Each row's outcome maps to its code; and an outcome value the mapping does
// not know (one added later and not mapped yet) is a failure, never a success.
template <typename Outcome, typename Mapping, std::size_t N>
void ExpectExitCodes(const CExitCodeCase<Outcome> (&cases)[N], Mapping exitCodeOf) {
    for (const CExitCodeCase<Outcome>& row : cases)
        EXPECT_EQ(ExitCodeValue(exitCodeOf(row.outcome)), row.code) << static_cast<int>(row.outcome);
    EXPECT_EQ(ExitCodeValue(exitCodeOf(static_cast<Outcome>(99))), 1603) << "an unknown outcome";
}

}  // namespace testsupport
