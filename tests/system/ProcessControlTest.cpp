// Process control against real child processes: the helper programs built
// next to this test print bytes, record their command line, or sleep.
#include "system/ProcessControl.h"
#include "system/SystemTool.h"

#include "tests/support/ProgramCases.h"
#include "tests/support/SystemToolStandIn.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>

using testsupport::CChild;
using testsupport::CScopedEnvironment;
using testsupport::CScratchFolder;
using testsupport::HelperPath;

namespace {

std::wstring HexOf(const std::string& bytes) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring hex;
    for (unsigned char byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

std::wstring PrintCommand(const std::wstring& arguments) {
    return QuoteCommandArgument(HelperPath(L"PrintBytes.exe")) + L" " + arguments;
}

bool HasExited(const CChild& child) { return ::WaitForSingleObject(child.m_hProcess.get(), 0) == WAIT_OBJECT_0; }

DWORD ExitCodeOf(const CChild& child) {
    DWORD code = 12345;
    ::GetExitCodeProcess(child.m_hProcess.get(), &code);
    return code;
}

bool IsRunning(const std::wstring& imageName) {
    ProcessTable processes;
    return ListProcesses(processes) && processes.count(imageName) != 0;
}

// This test program's image file name.
std::wstring OwnImageName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(full.rfind(L'\\') + 1);
}

// Ends a helper the test started, whatever the code under test did.
void EndChild(CChild& child) {
    if (child.m_hProcess && !HasExited(child)) {
        ::TerminateProcess(child.m_hProcess.get(), 1);
        ::WaitForSingleObject(child.m_hProcess.get(), 5000);
    }
}

// ---- working folders ---------------------------------------------------------

// The caller's current folder is whatever started the setup chose: no child
// starts there. Each way of starting reports the child's current folder
// (cmd's "cd") while the caller sits in a scratch folder.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

TEST(ChildWorkingFolder, EveryWayOfStartingUsesSystem32NotTheCallersFolder) {
    CScratchFolder folder(L"tavrin cwd");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.Path().c_str()));
    const std::wstring system = SystemFolder();
    const std::wstring record = folder / L"cd.txt";

    const std::string captured = Trimmed(RunCommandCapture(QuoteCommandArgument(SystemToolPath(L"cmd")) + L" /d /c cd"));
    const std::string toolCaptured = Trimmed(RunSystemToolCapture(L"cmd", L"/d /c cd"));
    HANDLE raw = nullptr;
    CToolStart how;
    how.process = &raw;
    const int started = StartSystemTool(L"cmd", L"/d /c \"cd > \"" + record + L"\"\"", how);
    CUniqueHandle process(raw);
    ::SetCurrentDirectoryW(previous);

    EXPECT_EQ(::lstrcmpiW(testsupport::Widen(captured).c_str(), system.c_str()), 0) << "RunCommandCapture: " << captured;
    EXPECT_EQ(::lstrcmpiW(testsupport::Widen(toolCaptured).c_str(), system.c_str()), 0)
        << "RunSystemToolCapture: " << toolCaptured;
    ASSERT_EQ(started, 0);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    const std::string startedIn = Trimmed(testsupport::ReadFileBytes(record));
    EXPECT_EQ(::lstrcmpiW(testsupport::Widen(startedIn).c_str(), system.c_str()), 0) << "StartSystemTool: " << startedIn;
}

TEST(ChildWorkingFolder, AGivenFolderIsKept) {
    CScratchFolder folder(L"tavrin cwd");
    const std::wstring record = folder / L"cd.txt";
    HANDLE raw = nullptr;
    CToolStart how;
    how.process = &raw;
    how.workingFolder = folder.Path().c_str();
    ASSERT_EQ(StartSystemTool(L"cmd", L"/d /c \"cd > \"" + record + L"\"\"", how), 0);
    CUniqueHandle process(raw);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    const std::wstring recorded = testsupport::Widen(Trimmed(testsupport::ReadFileBytes(record)));
    EXPECT_EQ(::lstrcmpiW(recorded.c_str(), folder.Path().c_str()), 0) << testsupport::Narrow(recorded);
}

}  // namespace
