// A program's window from its resource folder: a layout the toolkit refuses
// is reported in the program's log with its file and line, as on standard
// output.
#include "ui/ProgramLayout.h"

#include "system/DiagnosticLog.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ProgramLayoutTest : public CToolkitTest {};

TEST_F(ProgramLayoutTest, ARefusedLayoutIsReportedInTheProgramsLogWithFileAndLine) {
    const std::string name = "refused-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount()) + ".xml";
    const std::wstring wideName(name.begin(), name.end());
    WriteFile(wideName,
              "<window size=\"400,300\">\n"
              "  <element rect=\"0,0,400,300\">\n"
              "    <buton id=\"ID_Typo\" rect=\"0,0,10,10\"/>\n"
              "  </element>\n"
              "</window>\n");
    EXPECT_EQ(LoadProgramLayout(Folder(), wideName.c_str()), nullptr);
    const std::string log = testsupport::ReadFileBytes(DiagnosticLogPath());
    EXPECT_NE(log.find(name + "(3): unknown tag <buton>"), std::string::npos) << "not in the log:\n" << log;
}

}  // namespace
