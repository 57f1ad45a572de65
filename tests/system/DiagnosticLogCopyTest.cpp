// The /LOG= copy of the diagnostic log: every line after its start, with the
// run's header, in the named file; a link at that name is refused and its
// target left as it was. A program of its own: the copy is process-wide.
#include "system/DiagnosticLog.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace {

// Runs first (definition order): a refused copy starts nothing, so the
// accepted one below is the only copy of this process.
TEST(DiagnosticLogCopy, ALinkAtTheNameIsRefusedAndItsTargetUntouched) {
    testsupport::CScratchFolder scratch(L"DiagLogCopy link");
    const std::wstring target = scratch / L"target.txt";
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "precious"));
    const std::wstring link = scratch / L"copy.log";
    ASSERT_TRUE(testsupport::MakeFileLink(link, target));
    DWORD error = 0;
    EXPECT_NE(StartDiagnosticLogCopy(link, error), SafeFileStatus::Opened);
    LogDiagnostic(L"a line that must not reach the link's target\n");
    EXPECT_EQ(testsupport::ReadFileBytes(target), "precious");
    // (A dangling link at the name: SafeFileTest, for the open both use.)
    EXPECT_TRUE(testsupport::RemoveLinkItself(link, ::GetFileAttributesW(link.c_str())));
}

TEST(DiagnosticLogCopy, LinesAfterTheStartGoToTheNamedFileWithTheHeader) {
    testsupport::CScratchFolder scratch(L"DiagLogCopy 日志");
    const std::wstring copy = scratch / L"安装 copy.log";
    LogDiagnostic(L"before the copy\n");
    DWORD error = 0;
    ASSERT_EQ(StartDiagnosticLogCopy(copy, error), SafeFileStatus::Opened) << error;
    LogDiagnostic(L"into the copy: C:\\安装目录\n");
    AppendToDiagnosticLog(L"only the log, and its copy\n");
    const std::string text = testsupport::ReadFileBytes(copy);
    EXPECT_EQ(text.find("before the copy"), std::string::npos) << text;
    const size_t header = text.find(testsupport::Narrow(DiagnosticRunHeader()) + "\r\n");
    const size_t first = text.find("into the copy: " + testsupport::Narrow(L"C:\\安装目录") + "\r\n");
    const size_t second = text.find("only the log, and its copy\r\n");
    ASSERT_NE(header, std::string::npos) << text;
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(header, first);
    EXPECT_LT(first, second);
    // Closed, so that the scratch folder can go; later lines stay out of it.
    StopDiagnosticLogCopy();
    LogDiagnostic(L"after the copy ended\n");
    EXPECT_EQ(testsupport::ReadFileBytes(copy).find("after the copy ended"), std::string::npos);
}

}  // namespace
