// Cases that run once per setup program: the parameter is the program's
// identity, set before each case. Expectations are written as literals per
// program (ByProgram), never read back from the identity under test.
#pragma once

#include "system/ProgramIdentity.h"

#include <gtest/gtest.h>

#include <string>

class CProgramCases : public ::testing::WithParamInterface<const CProgramIdentity*> {
protected:
    // Makes the case's program the running one; call it from SetUp.
    void UseProgram() const { SetProgramIdentity(*GetParam()); }
    bool IsInstaller() const { return GetParam()->kind == ProgramKind::Installer; }
    template <typename T>
    T ByProgram(T installer, T uninstaller) const {
        return IsInstaller() ? installer : uninstaller;
    }
};

// A plain test suite over both programs.
class CProgramTest : public ::testing::Test, public CProgramCases {
protected:
    void SetUp() override { UseProgram(); }
};

inline std::string ProgramCaseName(const ::testing::TestParamInfo<const CProgramIdentity*>& info) {
    return info.param->kind == ProgramKind::Installer ? "Installer" : "Uninstaller";
}

#define INSTANTIATE_FOR_BOTH_PROGRAMS(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Programs, suite, ::testing::Values(&kInstallerIdentity, &kUninstallerIdentity), \
                             ProgramCaseName)
