// Starting the system's tools: cmd's quoting, and a start that fails is
// written where every other diagnostic goes.
#include "system/SystemTool.h"

#include "system/DiagnosticLog.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuoteForCmd, AddsThePairTheInterpreterStripsAndKeepsTheCommandsOwn) {
    struct CQuoteCase {
        const wchar_t* command;
        const wchar_t* quoted;
    };
    const CQuoteCase cases[] = {
        {L"\"C:\\Program Files (x86)\\Ventaro\\Uninstall.bat\"",
         L"\"\"C:\\Program Files (x86)\\Ventaro\\Uninstall.bat\"\""},
        {L"call \"C:\\Windows\\Temp\\x\\1.bat\" & rd \"C:\\Windows\\Temp\\x\"",
         L"\"call \"C:\\Windows\\Temp\\x\\1.bat\" & rd \"C:\\Windows\\Temp\\x\"\""},
        {L"cd", L"\"cd\""},
    };
    for (const CQuoteCase& c : cases) EXPECT_EQ(QuoteForCmd(c.command), c.quoted) << c.command;
}

// A tool that cannot be started (here: a name that is no plain tool name)
// is written with its code to the log too, not only to standard output.
TEST(StartSystemTool, AFailedStartReachesTheLog) {
    const std::string marker = "tool start refused " + std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(::GetTickCount());
    const std::string format = marker + ": %d/n";
    CToolStart how;
    how.failureFormat = format.c_str();
    EXPECT_EQ(StartSystemTool(L"no.such", L"", how), -1);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    const std::string log = testsupport::ReadFileBytes(DiagnosticLogPath());
    EXPECT_NE(log.find(" " + marker + ": " + std::to_string(ERROR_BAD_PATHNAME) + "/n\r\n"), std::string::npos)
        << "the failure is not in the log";
}

}  // namespace
