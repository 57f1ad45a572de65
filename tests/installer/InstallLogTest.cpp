// The install log in the user's temp folder.
#include "system/DiagnosticLog.h"

#include "installer/CopyTree.h"
#include "system/UniqueHandle.h"
#include "tests/installer/InstallTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace {

using namespace installtest;
using namespace testsupport;

// A marker no other test writes, so lines of tests running at the same time
// do not matter.
std::wstring UniqueMarker(const wchar_t* what) {
    wchar_t text[96] = {};
    std::swprintf(text, 96, L"%ls-%lu-%lu", what, ::GetCurrentProcessId(), ::GetTickCount());
    return text;
}

TEST(InstallLog, LivesInTheTempFolder) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    EXPECT_EQ(DiagnosticLogPath(), std::wstring(temp) + L"TavrinIP-install.log");
}

TEST(InstallLog, AppendsTimestampedLinesInUtf8) {
    const std::wstring marker = UniqueMarker(L"安装日志");
    LogDiagnostic(L"false \n" + marker + L"\n");
    const std::string log = ReadFileBytes(DiagnosticLogPath());
    // One line per diagnostic: inner line breaks joined, trailing ones dropped.
    const std::regex line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} false  \\| " + Narrow(marker) + "\r\n");
    EXPECT_TRUE(std::regex_search(log, line)) << log.substr(log.size() > 400 ? log.size() - 400 : 0);
}

TEST(InstallLog, AppendOnlyWritesTheLogLine) {
    const std::wstring marker = UniqueMarker(L"append");
    AppendToDiagnosticLog(marker + L"\n");
    const std::string log = ReadFileBytes(DiagnosticLogPath());
    EXPECT_NE(log.find(" " + Narrow(marker) + "\r\n"), std::string::npos);
}

// A log held open by someone else loses the entry, never the install.
TEST(InstallLog, LockedLogDoesNotStopTheWork) {
    CScratchFolder scratch(L"InstallLog");
    ASSERT_TRUE(WriteFileBytes(scratch.Path() + L"\\src\\a.txt", "a"));
    const std::wstring marker = UniqueMarker(L"locked");
    {
        // Another test program may be appending a line at this moment: the
        // exclusive open succeeds once it has closed the file.
        CUniqueFileHandle holder;
        ASSERT_TRUE(WaitFor(
            [&] {
                holder.reset(::CreateFileW(DiagnosticLogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
                return holder.valid();
            },
            10000, 20))
            << "the log could not be held: error " << ::GetLastError();
        LogDiagnostic(marker);
        const CCopyResult copy = CopyTree(scratch.Path() + L"\\src", scratch.Path() + L"\\dst");
        EXPECT_TRUE(copy.ok);
        EXPECT_EQ(ReadFileBytes(scratch.Path() + L"\\dst\\a.txt"), "a");
    }
    EXPECT_EQ(ReadFileBytes(DiagnosticLogPath()).find(Narrow(marker)), std::string::npos);
}

}  // namespace
