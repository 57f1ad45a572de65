// The diagnostic log both programs write: its file per program, the run's
// header line with the program's and Windows' versions, and paths whole
// (Chinese included) in the log and on standard output.
#include "system/DiagnosticLog.h"

#include "resources/ProductInfo.h"
#include "tests/support/ProgramCases.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <regex>

namespace {

// A text no other test or run writes.
std::wstring UniqueText(const std::wstring& stem) {
    return stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount());
}

// Standard output redirected into a file while it lives.
class CCapturedOutput {
public:
    explicit CCapturedOutput(const std::wstring& path) : m_strPath(path) {
        std::fflush(stdout);
        m_nSaved = _dup(_fileno(stdout));
        const int file = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        if (file >= 0) {
            _dup2(file, _fileno(stdout));
            _close(file);
        }
    }
    ~CCapturedOutput() { Restore(); }
    std::string Text() {
        Restore();
        return testsupport::ReadFileBytes(m_strPath);
    }

private:
    void Restore() {
        if (m_nSaved < 0) return;
        std::fflush(stdout);
        _dup2(m_nSaved, _fileno(stdout));
        _close(m_nSaved);
        m_nSaved = -1;
    }
    std::wstring m_strPath;
    int m_nSaved = -1;
};

// The file and the header differ per program.
class DiagnosticLogPerProgram : public CProgramTest {};

TEST_P(DiagnosticLogPerProgram, EachProgramHasItsOwnFileInTheTempFolder) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring expected = ByProgram(L"TavrinIP-install.log", L"TavrinIP-uninstall.log");
    EXPECT_EQ(DiagnosticLogPath(), std::wstring(temp) + expected);
}

TEST_P(DiagnosticLogPerProgram, TheRunHeaderNamesTheProgramItsVersionAndWindows) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_TRUE(::GetVersionExW(&version));
#pragma GCC diagnostic pop
    const std::string header = testsupport::Narrow(DiagnosticRunHeader());
    const std::string program = ByProgram("Install.exe", "UnInstall.exe");
    EXPECT_EQ(header.rfind(program + " " TAVRIN_VERSION_TEXT " on Windows " + std::to_string(version.dwMajorVersion) +
                               "." + std::to_string(version.dwMinorVersion) + ".",
                           0),
              0u)
        << header;
}

INSTANTIATE_FOR_BOTH_PROGRAMS(DiagnosticLogPerProgram);

// The first line this run writes is the header, then the entry, each with
// its timestamp; a Chinese path arrives whole in the log and, as UTF-8, in
// a standard output that is a file.
TEST(DiagnosticLog, PathsArriveWholeInTheLogAndOnStandardOutput) {
    testsupport::CScratchFolder scratch(L"DiagLog");
    const std::wstring path = L"C:\\程序文件\\塔文 IP 加速\\Ventaro\\节点列表.txt";
    const std::wstring entry = UniqueText(L"DeleteFileW failed for " + path + L": ") + L"\n";
    std::string output;
    {
        CCapturedOutput captured(scratch.Path() + L"\\stdout.txt");
        LogDiagnostic(entry);
        output = captured.Text();
    }
    EXPECT_EQ(output, testsupport::Narrow(entry));

    const std::string log = testsupport::ReadFileBytes(DiagnosticLogPath());
    const std::string stamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ";
    const std::string entryLine = testsupport::Narrow(entry.substr(0, entry.size() - 1));
    const size_t at = log.find(entryLine);
    ASSERT_NE(at, std::string::npos) << "the entry is not in the log";
    // The run's first entry, this one or another of this program, follows
    // the header line.
    const std::string before = log.substr(0, at);
    const size_t headerStart = before.rfind(testsupport::Narrow(DiagnosticRunHeader()) + "\r\n");
    ASSERT_NE(headerStart, std::string::npos) << "no header line before the run's entries";
    ASSERT_GE(headerStart, 24u);
    EXPECT_TRUE(std::regex_match(before.substr(headerStart - 24, 24), std::regex(stamp)));
    EXPECT_TRUE(std::regex_match(log.substr(at - 24, 24), std::regex(stamp)));
}

TEST(DiagnosticLog, AppendWritesOnlyTheLog) {
    testsupport::CScratchFolder scratch(L"DiagLog");
    const std::wstring entry = UniqueText(L"only in the log 日志");
    std::string output;
    {
        CCapturedOutput captured(scratch.Path() + L"\\stdout.txt");
        AppendToDiagnosticLog(entry + L"\n");
        output = captured.Text();
    }
    EXPECT_TRUE(output.empty()) << output;
    EXPECT_NE(testsupport::ReadFileBytes(DiagnosticLogPath()).find(" " + testsupport::Narrow(entry) + "\r\n"), std::string::npos);
}

// A failed call is written in one shape wherever it happens: the call, what
// it acted on and the system's reason, on standard output and in the log.
TEST(DiagnosticLog, AFailedCallNamesTheCallThePathAndTheReason) {
    testsupport::CScratchFolder scratch(L"DiagLog");
    const std::wstring path = UniqueText(L"C:\\程序文件\\Ventaro\\节点列表.txt");
    const std::wstring expected =
        L"MoveFileExW failed for " + path + L": error 5: " + SystemMessageText(ERROR_ACCESS_DENIED);
    std::string output;
    {
        CCapturedOutput captured(scratch.Path() + L"\\stdout.txt");
        LogApiFailure(L"MoveFileExW", path, ERROR_ACCESS_DENIED);
        output = captured.Text();
    }
    EXPECT_EQ(output, testsupport::Narrow(expected + L"\n"));
    EXPECT_NE(testsupport::ReadFileBytes(DiagnosticLogPath()).find(" " + testsupport::Narrow(expected) + "\r\n"),
              std::string::npos);
}

TEST(SystemReasonText, GivesTheCodeAndTheSystemsText) {
    const std::wstring reason = SystemReasonText(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(reason, L"error 32: " + SystemMessageText(ERROR_SHARING_VIOLATION));
    EXPECT_GT(SystemMessageText(ERROR_SHARING_VIOLATION).size(), 10u);
    EXPECT_EQ(SystemMessageText(ERROR_SHARING_VIOLATION).find(L'\n'), std::wstring::npos);
}

}  // namespace
