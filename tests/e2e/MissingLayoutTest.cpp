// A program whose layout is missing or refused ends at once with a failure
// exit code and never shows a window; a refused layout names file and line.
#include "tests/support/Automation.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/ProgramCases.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

// Instantiated once per program; ByProgram picks the name for the current case. The scratch folder
// holds only the program and the toolkit DLL, so there is no layout folder unless a test makes
// one.
class MissingLayoutTest : public ::testing::Test, public CProgramCases {
protected:
    std::wstring ProgramName() const { return ByProgram(L"Install.exe", L"UnInstall.exe"); }
    // Relative to the package folder.
    std::wstring PackagePath() const { return ByProgram(L"Install.exe", L"Ventaro\\UnInstall.exe"); }
    const wchar_t* LayoutName() const { return ByProgram(L"Install.xml", L"UnInstall.xml"); }

    // Copies the program and the toolkit into the scratch folder.
    void SetUp() override {
        const std::wstring package = testsupport::PackageFolder();
        ASSERT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
        m_program = m_folder.Path() + L"\\" + ProgramName();
        ASSERT_TRUE(::CopyFileW((package + L"\\" + PackagePath()).c_str(), m_program.c_str(), FALSE));
        ASSERT_TRUE(::CopyFileW((package + L"\\XCGUI.dll").c_str(), (m_folder.Path() + L"\\XCGUI.dll").c_str(), FALSE));
    }

    // Once the process has ended, this looks for its window with no wait; none may be found.
    void ExpectEndsWithoutWindow(CStartedProgram& started, DWORD* exitCode) {
        ASSERT_TRUE(started.WaitForExit(15000, exitCode)) << "the program kept running";
        EXPECT_EQ(FindMainWindow(L"", started.ProcessId(), 0), nullptr);
    }

    testsupport::CScratchFolder m_folder{L"tavrin layout"};
    std::wstring m_program;
};

TEST_P(MissingLayoutTest, NoLayoutFolderEndsTheProgramWithAFailureCode) {
    CStartedProgram started;
    ASSERT_TRUE(started.Start(m_program));
    // If the wait fails, its ASSERT only leaves the helper, so starting at 0 makes the next check
    // fail as well instead of reading an unset value.
    DWORD exitCode = 0;
    ExpectEndsWithoutWindow(started, &exitCode);
    EXPECT_NE(exitCode, 0u);
}

TEST_P(MissingLayoutTest, ARefusedLayoutEndsTheProgramAndNamesFileAndLine) {
    const std::wstring folder = m_folder.Path() + L"\\Install";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\TavrinIP").c_str(), nullptr));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + L"\\TavrinIP\\" + LayoutName(),
                              "<window size=\"400,300\">\n"
                              "  <element rect=\"0,0,400,300\">\n"
                              "    <buton id=\"ID_Typo\" rect=\"0,0,10,10\"/>\n"
                              "  </element>\n"
                              "</window>\n"));
    CStartedProgram started;
    // Output() is read below, after the program has ended.
    ASSERT_TRUE(started.Start(m_program, L"", true));
    DWORD exitCode = 0;
    ExpectEndsWithoutWindow(started, &exitCode);
    EXPECT_NE(exitCode, 0u);
    std::string layoutName;
    // Each wide character is cast to char; the layout names are plain ASCII, so the result matches
    // what the program prints.
    for (const wchar_t* c = LayoutName(); *c; ++c) layoutName.push_back(static_cast<char>(*c));
    // For example "UnInstall.xml(3): unknown tag <buton>".
    EXPECT_NE(started.Output().find(layoutName + "(3): unknown tag <buton>"), std::string::npos) << started.Output();
}

INSTANTIATE_FOR_BOTH_PROGRAMS(MissingLayoutTest);

}  // namespace
