// Process control against real child processes: the helper programs built
// next to this test print bytes, record their command line, or sleep.
#include "system/CommandCapture.h"
#include "system/CommandLine.h"
#include "system/HiddenLaunch.h"
#include "system/ProcessList.h"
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

// Each byte becomes two lowercase hex digits, high half first, so "\r\n" gives "0d0a"; reading
// through unsigned char keeps bytes above 0x7f from going negative, so 0xc4 gives 'c' then '4'.
// This lets NUL and non-ASCII bytes travel on a command line.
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
    // The helper path is quoted so a folder with blanks stays one argument; the arguments follow
    // after one blank as given.
    return QuoteCommandArgument(HelperPath(L"PrintBytes.exe")) + L" " + arguments;
}

// A zero timeout only polls: true just when the process handle is already signalled.
bool HasExited(const CChild& child) { return ::WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0; }

DWORD ExitCodeOf(const CChild& child) {
    // The start value stays if the query fails, so a failed query never reads as the 0 some tests
    // expect.
    DWORD code = 12345;
    ::GetExitCodeProcess(child.process.get(), &code);
    return code;
}

bool IsRunning(const std::wstring& imageName) {
    ProcessTable processes;
    // False both when the listing fails and when the name is absent; the lookup is an exact,
    // case-sensitive key match.
    return ListProcesses(processes) && processes.count(imageName) != 0;
}

// This test program's image file name.
std::wstring OwnImageName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    // Keeps the text after the last backslash, so "C:\t\Tests.exe" gives "Tests.exe"; with no
    // backslash, npos + 1 wraps to 0 and the whole path is kept.
    return full.substr(full.rfind(L'\\') + 1);
}

// Ends a helper the test started, whatever the code under test did.
void EndChild(CChild& child) {
    // An empty handle means the start failed and there is nothing to end; the bounded wait lets
    // the process finish ending before the test moves on.
    if (child.process && !HasExited(child)) {
        ::TerminateProcess(child.process.get(), 1);
        ::WaitForSingleObject(child.process.get(), 5000);
    }
}

}  // namespace

// ---- quoting ---------------------------------------------------------------

struct QuoteCase {
    // The raw argument and, below it, the exact quoted text expected back.
    const wchar_t* argument;
    const wchar_t* quoted;
};

class QuoteCommandArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteCommandArgumentTest, QuotesAsTheRuntimeSplitsArguments) {
    EXPECT_EQ(QuoteCommandArgument(GetParam().argument), GetParam().quoted);
}

// Even plain names and the empty string get quotes; backslashes before a quote are doubled and the
// quote escaped, so a\\"b gives "a\\\\\"b", and a trailing backslash is doubled so it cannot
// escape the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteCommandArgumentTest,
    ::testing::Values(QuoteCase{L"C:\\Program Files\\TavrinIP\\Uninstall.bat",
                                L"\"C:\\Program Files\\TavrinIP\\Uninstall.bat\""},
                      QuoteCase{L"TavrinIP.exe", L"\"TavrinIP.exe\""}, QuoteCase{L"", L"\"\""},
                      QuoteCase{L"C:\\folder\\", L"\"C:\\folder\\\\\""},
                      QuoteCase{L"say \"hi\"", L"\"say \\\"hi\\\"\""},
                      QuoteCase{L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
                      QuoteCase{L"\x5378\x8f7d TavrinIP", L"\"\x5378\x8f7d TavrinIP\""}));

TEST(QuoteCommandArgument, QuotedPathReachesTheChildAsOneArgument) {
    CScratchFolder folder(L"tavrin quote");
    const std::wstring record = folder / L"record.txt";
    CScopedEnvironment recordFile(L"TAVRIN_RECORD_FILE", record);
    // A quote pair plus a trailing backslash exercises both escaping rules in one argument.
    const std::wstring odd = L"C:\\odd \"name\"\\";
    const std::wstring commandLine =
        QuoteCommandArgument(HelperPath(L"RecordCommandLine.exe")) + L" " + QuoteCommandArgument(odd);
    std::string captured = RunCommandCapture(commandLine);
    // The recorder prints nothing, so the captured text is empty.
    EXPECT_EQ(captured, "");
    const std::string recorded = testsupport::WaitForLines(record, 1);
    // The child must receive exactly the built line, then the system splitter must give back the
    // original as argv[1].
    ASSERT_EQ(recorded, testsupport::Narrow(commandLine) + "\n");
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(commandLine.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(std::wstring(argv[1]), odd);
    ::LocalFree(argv);
}

// ---- RunCommandCapture -----------------------------------------------------

TEST(RunCommandCapture, CollectsStandardOutputAndStandardError) {
    // "route " goes to standard output and "table\r\n" to standard error; the single result shows
    // both streams land in one text, in that order, with CR LF kept.
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"out:" + HexOf("route ") + L" err:" + HexOf("table\r\n"))),
              "route table\r\n");
}

TEST(RunCommandCapture, KeepsBytesOutsideAsciiUnchanged) {
    // "默认" in code page 936, as a Chinese console would print it.
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"out:c4acc8cf")), "\xc4\xac\xc8\xcf");
}

TEST(RunCommandCapture, DropsTheRestOfAReadAfterANulByte) {
    // Seven bytes in one write: the NUL ends what that read contributes, so "def" is lost.
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"out:" + HexOf(std::string("abc\0def", 7)))), "abc");
}

TEST(RunCommandCapture, GoesOnWithTheNextReadAfterANulByte) {
    // One write of 259 bytes: the first read takes 255 of them (the NUL cuts
    // it after "abc"), the second read the last four.
    std::string bytes("abc\0", 4);
    // 4 + 251 makes 255 bytes before "tail", which fills the first read exactly.
    bytes.append(251, 'x');
    bytes += "tail";
    // The 251 x's after the NUL are dropped with the rest of that read, and "tail" from the next
    // read is appended.
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"out:" + HexOf(bytes))), "abctail");
}

TEST(RunCommandCapture, LongOutputArrivesWhole) {
    std::string bytes;
    // 300 bytes need more than one 255-byte read; the repeating a to z pattern shows any lost or
    // reordered piece.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>('a' + i % 26);
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"out:" + HexOf(bytes))), bytes);
}

TEST(RunCommandCapture, CommandThatPrintsNothingGivesEmptyText) {
    // With no out: or err: part, the helper writes nothing.
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"")), "");
}

TEST(RunCommandCapture, CommandThatCannotStartGivesEmptyText) {
    EXPECT_EQ(RunCommandCapture(L"Z:\\tavrin\\no such folder\\nothing.exe"), "");
    // A failed start and an empty command both give "", the same as a command that prints nothing.
    EXPECT_EQ(RunCommandCapture(L""), "");
}

TEST(RunCommandCapture, CommandLineOfBufferSizeIsRefusedNotCut) {
    // Forty hex digits '4' make twenty bytes 0x44, which is 'D'; commandLine must be shorter than
    // kLaunchBufferUnits or the blank count below wraps.
    std::wstring commandLine = PrintCommand(L"out:" + std::wstring(40, L'4'));
    // Blanks at the end do not change what the helper prints.
    std::wstring fits = commandLine + std::wstring(kLaunchBufferUnits - 1 - commandLine.size(), L' ');
    // kLaunchBufferUnits - 1 units leaves room for the terminating NUL, so this is the longest
    // line accepted.
    ASSERT_EQ(fits.size(), kLaunchBufferUnits - 1);
    EXPECT_EQ(RunCommandCapture(fits), std::string(20, 'D'));
    // One unit more is refused whole: the result is "" rather than the output of a shortened line.
    EXPECT_EQ(RunCommandCapture(fits + L" "), "");
}

TEST(RunCommandCapture, CommandLineWithANulUnitIsRefused) {
    // Reading only up to the NUL would run the helper with out:41 and print "A"; refusal gives "".
    EXPECT_EQ(RunCommandCapture(PrintCommand(L"out:41") + std::wstring(1, L'\0') + L" out:42"), "");
}

// ---- LaunchHidden and StopImageByTaskkill ----------------------------------

// Measured: Wine starts its builtin taskkill for System32\\taskkill.exe even
// when the file there is another program (and with taskkill.exe=n in
// WINEDLLOVERRIDES), so a stand-in cannot record what the launcher passes.
// route.exe, which Wine lacks, shows the System32 start in RouteRepairTest.
constexpr char kWineTaskkill[] = "Wine runs its builtin taskkill over a stand-in in System32";

bool RunsUnderWine() {
    // That export exists only under Wine's kernel32, so finding it identifies Wine.
    return ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}

class LaunchHiddenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_release);
        ::ResetEvent(m_release.get());
        ::GetCurrentDirectoryW(MAX_PATH, m_previousDirectory);
        // The stand-in taskkill in System32 records its command line and stays
        // a few seconds, so that a snapshot taken right after the launch sees it.
        ASSERT_TRUE(m_taskkill.Installed()) << "cannot replace " << testsupport::Narrow(m_taskkill.Path());
        // The scratch folder becomes current so each test can show what a launch does, or does
        // not, start from there.
        ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.Path().c_str()));
    }
    void TearDown() override {
        // Lingering stand-ins end by themselves once released.
        ::SetEvent(m_release.get());
        // Polls every 20 ms for up to ten seconds so no taskkill from this test is still listed
        // when the next test checks that none runs.
        const ULONGLONG deadline = ::GetTickCount64() + 10000;
        while (IsRunning(L"taskkill.exe") && ::GetTickCount64() < deadline) ::Sleep(20);
        ::SetCurrentDirectoryW(m_previousDirectory);
    }

    CSystemToolStandIn m_taskkill{L"taskkill.exe", HelperPath(L"RecordCommandLine.exe")};
    CScratchFolder m_folder{L"tavrin launch"};
    // Members start in declaration order, so m_folder exists before its path is used here.
    std::wstring m_strRecord = m_folder / L"record.txt";
    CScopedEnvironment m_recordFile{L"TAVRIN_RECORD_FILE", m_strRecord};
    CScopedEnvironment m_linger{L"TAVRIN_RECORD_LINGER_MS", L"8000"};
    // The process ID in the name keeps concurrently running test programs from sharing one event.
    std::wstring m_strReleaseName = L"TavrinRecordRelease-" + std::to_wstring(::GetCurrentProcessId());
    CUniqueHandle m_release{::CreateEventW(nullptr, TRUE, FALSE, m_strReleaseName.c_str())};
    CScopedEnvironment m_releaseEvent{L"TAVRIN_RECORD_RELEASE_EVENT", m_strReleaseName};
    wchar_t m_previousDirectory[MAX_PATH] = {};
};

TEST_F(LaunchHiddenTest, StartsTheCommandLineAsGiven) {
    const std::wstring program = m_folder / L"Record Line.exe";
    ASSERT_TRUE(::CopyFileW(HelperPath(L"RecordCommandLine.exe").c_str(), program.c_str(), FALSE));
    // The blank in "Record Line.exe" makes the quoting matter.
    const std::wstring commandLine = QuoteCommandArgument(program) + L" -a a";
    {
        // Clears the linger for this launch only; the fixture value returns at the end of the
        // block.
        CScopedEnvironment noLinger(L"TAVRIN_RECORD_LINGER_MS", L"");
        // An empty image name means only the command line is started; 0 means it started.
        EXPECT_EQ(LaunchHidden(commandLine, L""), 0);
    }
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 1), testsupport::Narrow(commandLine) + "\n");
}

TEST_F(LaunchHiddenTest, EmptyImageNameStartsNoTaskkill) {
    ASSERT_FALSE(IsRunning(L"taskkill.exe"));
    EXPECT_EQ(LaunchHidden(QuoteCommandArgument(HelperPath(L"SleepHelper.exe")) + L" 10", L""), 0);
    // A started taskkill would still be lingering now.
    EXPECT_FALSE(IsRunning(L"taskkill.exe"));
    EXPECT_FALSE(testsupport::Exists(m_strRecord));
}

TEST_F(LaunchHiddenTest, ImageNameStartsTaskkillFirstWithTheNameQuoted) {
    if (RunsUnderWine()) GTEST_SKIP() << kWineTaskkill;
    // The blank in the image name is why the recorded taskkill line must quote it.
    EXPECT_EQ(LaunchHidden(QuoteCommandArgument(HelperPath(L"SleepHelper.exe")) + L" 10", L"Tavrin Helper.exe"), 0);
    EXPECT_TRUE(IsRunning(L"taskkill.exe"));
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 1), "taskkill /f /t /im \"Tavrin Helper.exe\"\n");
}

TEST_F(LaunchHiddenTest, StopImageByTaskkillQuotesTheName) {
    if (RunsUnderWine()) GTEST_SKIP() << kWineTaskkill;
    StopImageByTaskkill(L"update2.exe");
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 1), "taskkill /f /t /im \"update2.exe\"\n");
}

// A taskkill.exe in the current folder (RouteStandIn under that name, so
// that it records elsewhere) is never what runs.
TEST_F(LaunchHiddenTest, StopImageByTaskkillStartsTheSystemToolOnly) {
    if (RunsUnderWine()) GTEST_SKIP() << kWineTaskkill;
    const std::wstring plantedRecord = m_folder / L"planted.txt";
    // The planted copy records to a different file, so running it would show up there instead of
    // in m_strRecord.
    ASSERT_TRUE(::CopyFileW(HelperPath(L"RouteStandIn.exe").c_str(), (m_folder / L"taskkill.exe").c_str(), FALSE));
    CScopedEnvironment plantedRecordFile(L"TAVRIN_ROUTE_RECORD", plantedRecord);
    StopImageByTaskkill(L"update.exe");
    // The planted one would have been started instead of System32's.
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 1), "taskkill /f /t /im \"update.exe\"\n");
    EXPECT_FALSE(testsupport::Exists(plantedRecord)) << testsupport::ReadFileBytes(plantedRecord);
}

TEST_F(LaunchHiddenTest, StopImageByTaskkillWithEmptyNameDoesNothing) {
    // No process listed and no record file show that nothing was started.
    StopImageByTaskkill(L"");
    EXPECT_FALSE(IsRunning(L"taskkill.exe"));
    EXPECT_FALSE(testsupport::Exists(m_strRecord));
}

TEST_F(LaunchHiddenTest, ProgramThatCannotStartGivesMinusOne) {
    // -1 marks a command that could not be started.
    EXPECT_EQ(LaunchHidden(L"Z:\\tavrin\\no such folder\\nothing.exe", L""), -1);
    // A folder is no program (the installer's adapter step relies on this).
    EXPECT_EQ(LaunchHidden(m_folder.Path(), L""), -1);
}

TEST_F(LaunchHiddenTest, CommandLineOfBufferSizeIsRefusedNotCut) {
    const std::wstring program = QuoteCommandArgument(HelperPath(L"RecordCommandLine.exe")) + L" ";
    // Exactly kLaunchBufferUnits units, leaving no room for the terminator.
    const std::wstring tooLong = program + std::wstring(kLaunchBufferUnits - program.size(), L'x');
    ASSERT_EQ(tooLong.size(), kLaunchBufferUnits);
    EXPECT_EQ(LaunchHidden(tooLong, L""), -1);
    // One unit shorter fits and must run unchanged.
    const std::wstring fits = tooLong.substr(0, kLaunchBufferUnits - 1);
    CScopedEnvironment noLinger(L"TAVRIN_RECORD_LINGER_MS", L"");
    EXPECT_EQ(LaunchHidden(fits, L""), 0);
    // Only the command line that fits ever ran.
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 1), testsupport::Narrow(fits) + "\n");
}

TEST_F(LaunchHiddenTest, BatchFileAtAPathWithBlanksRuns) {
    const std::wstring batch = m_folder / L"Uninstall.bat";
    const std::wstring marker = m_folder / L"ran.txt";
    // The batch writes "ran" into a marker in the same blank-containing folder; echo adds CR LF.
    ASSERT_TRUE(testsupport::WriteFileBytes(batch, "@echo ran> \"" + testsupport::Narrow(marker) + "\"\r\n"));
    EXPECT_EQ(LaunchHidden(QuoteCommandArgument(batch), L""), 0);
    EXPECT_EQ(testsupport::WaitForLines(marker, 1), "ran\r\n");
}

// ---- ListProcesses and KillProcessByName -----------------------------------

// Run for both programs: they differ in whether a failed listing is shown.
class KillProcessTest : public CProgramTest {
protected:
    // Copies the sleeping helper under `imageName` and starts `count` copies.
    void StartSleepers(const std::wstring& imageName, int count) {
        // The copy gives the sleepers an image name no other process uses.
        const std::wstring program = m_folder / imageName;
        ASSERT_TRUE(::CopyFileW(HelperPath(L"SleepHelper.exe").c_str(), program.c_str(), FALSE));
        for (int i = 0; i < count; ++i) {
            // The entry is added before the start, so a failed start still leaves an empty child
            // that EndChild skips.
            m_children.emplace_back();
            // The argument keeps each copy sleeping well past the test.
            ASSERT_TRUE(testsupport::StartChild(QuoteCommandArgument(program) + L" 60000", m_children.back()));
        }
    }
    void TearDown() override {
        // Ends any sleeper the code under test left running.
        for (CChild& child : m_children) EndChild(child);
    }

    CScratchFolder m_folder{L"tavrin kill"};
    std::vector<CChild> m_children;
};

TEST_P(KillProcessTest, ListsEveryImageNameWithItsProcessId) {
    StartSleepers(L"TavrinListed.exe", 1);
    ProcessTable processes;
    ASSERT_TRUE(ListProcesses(processes));
    ASSERT_EQ(processes.count(L"TavrinListed.exe"), 1u);
    EXPECT_EQ(processes[L"TavrinListed.exe"], m_children[0].id);
    // A lowercase key finds nothing: names are stored as the process reports them.
    EXPECT_EQ(processes.count(L"tavrinlisted.exe"), 0u);
    // The test program appears in the listing under its own image name.
    EXPECT_EQ(processes[OwnImageName()], ::GetCurrentProcessId());
}

TEST_P(KillProcessTest, ListKeepsOneEntryPerName) {
    StartSleepers(L"TavrinTwins.exe", 2);
    // The stale entry's absence afterwards shows ListProcesses replaces the table rather than
    // adding to it.
    ProcessTable processes{{L"stale entry", 1}};
    ASSERT_TRUE(ListProcesses(processes));
    EXPECT_EQ(processes.count(L"stale entry"), 0u);
    ASSERT_EQ(processes.count(L"TavrinTwins.exe"), 1u);
    const DWORD listed = processes[L"TavrinTwins.exe"];
    // Two processes of one name keep a single entry holding either ID.
    EXPECT_TRUE(listed == m_children[0].id || listed == m_children[1].id) << listed;
}

TEST_P(KillProcessTest, StopsEveryProcessOfTheNameAndWaitsForThem) {
    StartSleepers(L"TavrinSleeper.exe", 2);
    // Starts true so the test sees the call clear it.
    bool listFailed = true;
    EXPECT_TRUE(KillProcessByName(L"TavrinSleeper.exe", &listFailed));
    EXPECT_FALSE(listFailed);
    // Both have ended by the time the call returns, terminated with code 0
    // (the helper's own exit code is 7).
    for (const CChild& child : m_children) {
        EXPECT_TRUE(HasExited(child));
        EXPECT_EQ(ExitCodeOf(child), 0u);
    }
    EXPECT_FALSE(IsRunning(L"TavrinSleeper.exe"));
    // With every copy gone, a second call finds nothing and gives false.
    EXPECT_FALSE(KillProcessByName(L"TavrinSleeper.exe"));
}

TEST_P(KillProcessTest, NameInOtherCaseMatchesNothing) {
    StartSleepers(L"TavrinIP.exe", 1);
    EXPECT_FALSE(KillProcessByName(L"tavrinip.exe"));
    EXPECT_FALSE(KillProcessByName(L"TAVRINIP.EXE"));
    // A name without its extension does not match either.
    EXPECT_FALSE(KillProcessByName(L"TavrinIP"));
    EXPECT_FALSE(HasExited(m_children[0]));
    EXPECT_TRUE(KillProcessByName(L"TavrinIP.exe"));
    EXPECT_TRUE(HasExited(m_children[0]));
}

TEST_P(KillProcessTest, NameNotRunningGivesFalse) {
    EXPECT_FALSE(KillProcessByName(L"update2.exe"));
    // An empty name matches no process.
    EXPECT_FALSE(KillProcessByName(L""));
    // Nothing to stop is no failure to list: the caller tells nobody.
    for (const wchar_t* name : {L"update2.exe", L""}) {
        bool listFailed = true;
        EXPECT_FALSE(KillProcessByName(name, &listFailed));
        EXPECT_FALSE(listFailed) << testing::PrintToString(std::wstring(name));
    }
}

TEST_P(KillProcessTest, NeverStopsTheCallingProcess) {
    // Skipping its own process gives false even though the name is listed.
    EXPECT_FALSE(KillProcessByName(OwnImageName()));
}

// Runs every KillProcessTest case once for each program.
INSTANTIATE_FOR_BOTH_PROGRAMS(KillProcessTest);

namespace {

// ---- working folders ---------------------------------------------------------

// The caller's current folder is whatever started the setup chose: no child
// starts there. Each way of starting reports the child's current folder
// (cmd's "cd") while the caller sits in a scratch folder.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Drops trailing CR, LF and blanks so cmd's output compares with the bare folder path.
    return text;
}

TEST(ChildWorkingFolder, EveryWayOfStartingUsesSystem32NotTheCallersFolder) {
    CScratchFolder folder(L"tavrin cwd");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.Path().c_str()));
    // Every child start below is expected to report this folder.
    const std::wstring system = SystemFolder();
    const std::wstring record = folder / L"cd.txt";

    const std::string captured = Trimmed(RunCommandCapture(QuoteCommandArgument(SystemToolPath(L"cmd")) + L" /d /c cd"));
    // /d keeps cmd from running its AutoRun commands, so only cd prints.
    const std::string toolCaptured = Trimmed(RunSystemToolCapture(L"cmd", L"/d /c cd"));
    HANDLE raw = nullptr;
    CToolStart how;
    how.process = &raw;
    const int started = StartSystemTool(L"cmd", L"/d /c \"cd > \"" + record + L"\"\"", how);
    // Takes ownership of the handle StartSystemTool filled in, so it is closed at scope end.
    CUniqueHandle process(raw);
    ::SetCurrentDirectoryW(previous);

    // lstrcmpiW ignores case, as cd may print the folder in different case.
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
    // The pointer stays valid because folder outlives the call.
    how.workingFolder = folder.Path().c_str();
    ASSERT_EQ(StartSystemTool(L"cmd", L"/d /c \"cd > \"" + record + L"\"\"", how), 0);
    CUniqueHandle process(raw);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    const std::wstring recorded = testsupport::Widen(Trimmed(testsupport::ReadFileBytes(record)));
    // cd must print the given folder, not System32.
    EXPECT_EQ(::lstrcmpiW(recorded.c_str(), folder.Path().c_str()), 0) << testsupport::Narrow(recorded);
}

}  // namespace
