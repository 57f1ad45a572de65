// Install.exe for administrators and package managers, end to end: the silent
// install (no window of its own at any moment, the same result as a one-click
// install in the wizard), the passive one (only the progress page), the copy
// of the log, and the exit code of each outcome.
#include "tests/support/InstallE2ETestSupport.h"

#include "installer/InstallJob.h"
#include "system/ProductLayout.h"
#include "installer/SilentInstall.h"
#include "system/SetupExitCode.h"
#include "tests/support/ExitCodes.h"
#include "tests/support/HostLinks.h"

#include <cstdio>
#include <functional>
#include <set>

using namespace automation;
using namespace installe2e;
using testsupport::ProcessExitCode;

namespace {

// Bound on one installer run, used by RunToEnd and by the tests that watch the process themselves:
// 120000 ms, two minutes, after which the watch reports the run as not ended.
constexpr DWORD kRunTimeoutMs = 120000;

// Fixture adding two helpers over the inherited installer process m_installer, which the tests
// start through LaunchInstaller or StartInstaller before calling either helper.
class SilentInstallE2ETest : public InstallE2ETest {
protected:
    // Runs package\Install.exe with `arguments` to its end, listing its
    // windows all along. Fatal when it does not end.
    DWORD RunToEnd(const std::wstring& package, const std::wstring& arguments, std::vector<CSeenWindow>& windows) {
        // The launch comes before the watch, so the window listing covers the process from its
        // first moment.
        LaunchInstaller(package, arguments);
        bool ended = false;
        // Starts as 0xFFFFFFFF and keeps that value if the watch does not set an exit code.
        DWORD code = 0xFFFFFFFF;
        windows = WatchWindowsUntilExit(m_installer, kRunTimeoutMs, &ended, &code);
        // EXPECT rather than ASSERT: a fatal assertion needs a void function, and this one returns
        // the code, so the caller still gets to check the code and the windows of a run that hung.
        EXPECT_TRUE(ended) << "Install.exe " << Narrow(arguments) << " did not end";
        return code;
    }

    // The installer and everything it started have ended: a product it had
    // started would still run (it lives 30 s), and its record would be there.
    void ExpectProductNotStarted() {
        // Waiting for every process of the installer first means a product started late by one of
        // them has had time to leave its record before the records are read.
        EXPECT_TRUE(m_installer.WaitForAllEnded(kInstallTimeoutMs)) << "a process of the installer still runs";
        EXPECT_TRUE(LaunchRecords().empty()) << "the product was started";
    }
};

// Runs the silent install once, unquoted, into a folder whose path holds non-ASCII characters and
// a space, then checks the same tree, registration, shortcuts and reports a wizard install leaves.
TEST_F(SilentInstallE2ETest, ASilentInstallIntoAChineseFolderShowsNoWindowAndLeavesWhatAOneClickInstallLeaves) {
    const std::wstring package = MakePackage(L"package");
    // The path is passed after /D= without quotes, so this case passes only if /D= takes the rest
    // of the command line, space included.
    CExpectedInstall install = ExpectedInstall(package, ScratchPath(L"静默安装 目录\\客户端 TavrinIP"));

    // The two time stamps bracket the run, so results that carry a time can be checked to fall
    // between them.
    install.clickedNoEarlier = Now();
    std::vector<CSeenWindow> windows;
    const DWORD code = RunToEnd(package, L"/S /D=" + install.installPath, windows);
    install.clickedNoLater = Now();
    EXPECT_EQ(code, ProcessExitCode(SetupExitCode::Success));
    // An empty listing means no window of the installer was seen at any moment of the run, not
    // just at its end.
    EXPECT_TRUE(windows.empty()) << "windows of the silent installer:" << DescribeWindows(windows);

    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);
    ExpectShortcuts(install, false);
    ExpectProductNotStarted();
    // The report after the lookup's answer, as in the wizard; none without
    // an address.
    const std::vector<CRecordedRequest> reports = ClientLogs();
    ExpectReports(reports, 1);
    // Each report must have gone to one of the two API hosts.
    for (const CRecordedRequest& report : reports)
        EXPECT_TRUE(report.host == kApiHost1 || report.host == kApiHost2) << report.url;
    // No recorded request of any kind may have gone to the bare host "api".
    for (const CRecordedRequest& record : m_session->Records()) EXPECT_NE(record.host, "api") << record.url;
}

TEST_F(SilentInstallE2ETest, APassiveInstallShowsOnlyTheProgressPageAndEndsByItself) {
    const std::wstring package = MakePackage(L"package");
    CExpectedInstall install = ExpectedInstall(package, ScratchPath(L"passive install"));

    install.clickedNoEarlier = Now();
    // Unlike the silent test, the path is quoted here, so both forms of /D= get exercised.
    LaunchInstaller(package, L"/P /D=\"" + install.installPath + L"\"");
    // m_window is set before the page lookups below, which are made while the wizard is still
    // running.
    m_window = FindMainWindow(kInstallerTitle, m_installer.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(m_window, nullptr) << "no window titled 安装程序 appeared";
    // The handles are fetched once, before the watch, because the callback only tests their
    // visibility.
    const HWND firstPage = Element(L"ID_EleFirstPage");
    const HWND customPage = Element(L"ID_ElePage2");
    const HWND progressPage = Element(L"ID_ElePage3");
    const HWND startButton = Element(L"ID_BtnTryRightnow");
    bool sawOtherPage = false;
    bool sawProgress = false;
    bool sawStartButton = false;
    bool ended = false;
    DWORD code = 0xFFFFFFFF;
    // The flags latch with ||, so a page that shows for a single call of the callback and hides
    // again still counts.
    const std::vector<CSeenWindow> windows = WatchWindowsUntilExit(m_installer, kRunTimeoutMs, &ended, &code, [&] {
        sawOtherPage = sawOtherPage || IsVisible(firstPage) || IsVisible(customPage);
        sawProgress = sawProgress || IsVisible(progressPage);
        sawStartButton = sawStartButton || IsVisible(startButton);
    });
    install.clickedNoLater = Now();
    // ASSERT here, because every check after this one reads state that exists only once the run
    // has ended.
    ASSERT_TRUE(ended) << "the passive install did not end by itself";
    EXPECT_EQ(code, ProcessExitCode(SetupExitCode::Success));
    EXPECT_FALSE(sawOtherPage) << "a page other than the progress page showed";
    EXPECT_TRUE(sawProgress) << "the progress page never showed";
    EXPECT_FALSE(sawStartButton) << "the start button showed";
    // No message box, no other window: only the main window was ever visible
    // (and the listing did see that one).
    bool sawMainWindow = false;
    // Hidden windows are allowed; each visible window in the listing must be the main window.
    for (const CSeenWindow& window : windows) {
        // Counted before the visibility skip, so the main window counts as seen even if the
        // listing only caught it hidden.
        sawMainWindow = sawMainWindow || window.window == m_window;
        if (!window.visible) continue;
        EXPECT_EQ(window.window, m_window) << "another window showed:" << DescribeWindows({window});
    }
    EXPECT_TRUE(sawMainWindow) << "the listing never saw the main window:" << DescribeWindows(windows);

    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);
    ExpectShortcuts(install, false);
    ExpectProductNotStarted();
}

TEST_F(SilentInstallE2ETest, AFolderThatCannotTakeTheProductEndsWith1603AndNothingIsRegistered) {
    const std::wstring package = MakePackage(L"package");
    // A file where a folder of the path should be: no folder can be made there.
    const std::wstring blockingFile = ScratchPath(L"a file, not a folder");
    // The file's content is compared after each case, to show that no attempt wrote through it.
    ASSERT_TRUE(testsupport::WriteFileBytes(blockingFile, "in the way"));
    // Four targets that cannot hold a folder: a relative path, a path below a file, the absent
    // drive Q:, and a name with the '|' character.
    const struct {
        const char* what;
        std::wstring folder;
    } cases[] = {
        {"relative", L"Programs\\TavrinIP"},
        {"below a file", blockingFile + L"\\TavrinIP"},
        {"a drive that does not exist", L"Q:\\TavrinIP"},
        {"a character no folder may hold", ScratchPath(L"bad|name")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::vector<CSeenWindow> windows;
        EXPECT_EQ(RunToEnd(package, L"/S /D=" + entry.folder, windows), ProcessExitCode(SetupExitCode::FatalError));
        EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
        ExpectNothingRegistered();
        // No product subfolder may appear at the root of C: either, whatever the failing path was.
        EXPECT_FALSE(testsupport::Exists(L"C:\\Ventaro"));
        EXPECT_EQ(testsupport::ReadFileBytes(blockingFile), "in the way");
    }
    // Checked once, after all four runs have ended.
    ExpectProductNotStarted();
}

TEST_F(SilentInstallE2ETest, ABadSwitchEndsWith87SilentlyWithSlashSAndWithTheUsageOtherwise) {
    const std::wstring package = MakePackage(L"package");
    const struct {
        const wchar_t* arguments;
        const wchar_t* shownSwitch;  // null: silent, no window at all
        SetupExitCode code;
    } cases[] = {
        {L"/S /VERYSILENT", nullptr, SetupExitCode::BadCommandLine},
        {L"/s /D=", nullptr, SetupExitCode::BadCommandLine},
        {L"/S /LOG=", nullptr, SetupExitCode::BadCommandLine},
        {L"/Bogus", L"/Bogus", SetupExitCode::BadCommandLine},
        {L"/?", nullptr, SetupExitCode::Success},
        {L"/HELP", nullptr, SetupExitCode::Success},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Narrow(entry.arguments));
        // A case counts as silent only when its arguments begin with /S or /s (find returns 0 for
        // a prefix). So "/s /D=" runs silent, while "/Bogus", "/?" and "/HELP" all expect the
        // usage box.
        const bool silent = std::wstring(entry.arguments).find(L"/S") == 0 ||
                            std::wstring(entry.arguments).find(L"/s") == 0;
        LaunchInstaller(package, entry.arguments);
        if (!silent) {
            // The usage, alone in its box, owned by nothing of a wizard.
            const CMessageBox box = WaitForMessageBox(m_installer.ProcessId(), kInstallerTitle, kWindowTimeoutMs);
            ASSERT_NE(box.window, nullptr) << "no usage box";
            EXPECT_NE(box.text.find(L"/D="), std::wstring::npos) << Narrow(box.text);
            EXPECT_NE(box.text.find(L"1619"), std::wstring::npos) << Narrow(box.text);
            // Only the "/Bogus" case names a switch that the box must quote back.
            if (entry.shownSwitch != nullptr) {
                EXPECT_NE(box.text.find(entry.shownSwitch), std::wstring::npos) << Narrow(box.text);
            }
            // The box is answered before the watch starts; otherwise the process would wait on it
            // until the timeout.
            ASSERT_TRUE(AnswerMessageBox(box));
        }
        bool ended = false;
        DWORD code = 0xFFFFFFFF;
        // For silent cases the watch starts right after launch, so the empty-listing check covers
        // the whole run.
        const std::vector<CSeenWindow> windows = WatchWindowsUntilExit(m_installer, kRunTimeoutMs, &ended, &code);
        ASSERT_TRUE(ended);
        EXPECT_EQ(code, ProcessExitCode(entry.code));
        if (silent) {
            EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
        }
    }
    // Checked once, after all six runs.
    ExpectNothingRegistered();
    ExpectProductNotStarted();
}

TEST_F(SilentInstallE2ETest, ASecondSetupWhileTheWizardRunsEndsWith1618AndClosingTheWizardGives1602) {
    const std::wstring package = MakePackage(L"package");
    const std::wstring installPath = ScratchPath(L"second setup");
    // This wizard stays open through every case below and is the window closed at the end.
    StartInstaller(package);
    const struct {
        std::wstring program;
        const wchar_t* arguments;
    } cases[] = {
        {package + L"\\Install.exe", L"/S"},
        {package + L"\\Install.exe", L"/S /D=C:\\elsewhere"},
        {package + L"\\Ventaro\\UnInstall.exe", L"/S"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Narrow(entry.program + L" " + entry.arguments));
        // A separate process object per case, so m_installer keeps tracking the wizard.
        CStartedProgram second;
        ASSERT_TRUE(second.StartWithArguments(entry.program, entry.arguments));
        bool ended = false;
        DWORD code = 0xFFFFFFFF;
        const std::vector<CSeenWindow> windows = WatchWindowsUntilExit(second, kRunTimeoutMs, &ended, &code);
        ASSERT_TRUE(ended);
        // Each second setup, including the uninstaller from the package, must refuse with the same
        // code and show nothing.
        EXPECT_EQ(code, ProcessExitCode(SetupExitCode::AnotherSetupRunning));
        EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
    }
    // Nothing of the package was removed, nothing installed.
    EXPECT_TRUE(testsupport::Exists(package + L"\\Ventaro\\TavrinIP.exe"));
    // The case with /D=C:\elsewhere created no folder there.
    EXPECT_FALSE(testsupport::Exists(L"C:\\elsewhere"));
    ExpectNothingRegistered();

    // The wizard closed on its first page: the user stopped before the end.
    ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
    DWORD code = 0xFFFFFFFF;
    // PostMessageW only queues WM_CLOSE, so the end is awaited separately, for up to
    // kStateTimeoutMs.
    ASSERT_TRUE(m_installer.WaitForExit(kStateTimeoutMs, &code));
    EXPECT_EQ(code, ProcessExitCode(SetupExitCode::UserCancelled));
    ExpectNothingRegistered();
}

// Milliseconds since midnight of a log line's local time stamp
// ("yyyy-mm-dd hh:mm:ss.mmm "), or -1.
long long StampMs(const std::string& line) {
    int hour = 0, minute = 0, second = 0, milli = 0;
    // Skips the first 11 characters, the date and its space, and parses the time. Lines shorter
    // than 24 characters are rejected.
    if (line.size() < 24 || std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &hour, &minute, &second, &milli) != 4)
        return -1;
    // A line whose time part is 13:05:07.250 gives ((13*60+5)*60+7)*1000+250 = 47107250.
    return ((hour * 60LL + minute) * 60 + second) * 1000 + milli;
}

TEST_F(SilentInstallE2ETest, ABlackHoledServiceHoldsTheEndNoLongerThanTheBoundedReportWait) {
    const std::wstring package = MakePackage(L"package");
    // One round for each service behaviour listed by SilentServices.
    for (const standin::CSilentService& service : standin::SilentServices()) {
        SCOPED_TRACE(service.name);
        // Scenario set and records cleared per round, so each round's checks see only its own
        // requests.
        ASSERT_TRUE(m_session->SetScenario(CStandinScenario().Default(service.behaviour)));
        ASSERT_TRUE(m_session->ClearRecords());
        // Clears the previous round's install records, so they do not carry into this round's run.
        RemoveInstallRecords();
        const std::wstring installPath = ScratchPath(L"service " + std::wstring(service.folderName));
        const std::wstring log = installPath + L".log";
        std::vector<CSeenWindow> windows;
        EXPECT_EQ(RunToEnd(package, L"/S /LOG=\"" + log + L"\" /D=" + installPath, windows),
                  ProcessExitCode(SetupExitCode::Success));
        SYSTEMTIME ended{};
        ::GetLocalTime(&ended);
        // The end's local time on the same milliseconds-since-midnight scale as StampMs, taken
        // right after the run ended, so it compares directly with the log's stamp.
        const long long endedMs = ((ended.wHour * 60LL + ended.wMinute) * 60 + ended.wSecond) * 1000 + ended.wMilliseconds;
        EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
        ASSERT_TRUE(testsupport::Exists(installPath + L"\\Ventaro\\TavrinIP.exe"));

        const std::string text = testsupport::ReadFileBytes(log);
        const size_t complete = text.find(" install complete: ");
        ASSERT_NE(complete, std::string::npos) << text;
        // rfind finds the newline before the match; when there is none it returns npos, and npos+1
        // wraps to 0, the start of the text.
        const long long completeMs = StampMs(text.substr(text.rfind('\n', complete) + 1));
        ASSERT_GE(completeMs, 0) << text;
        // The wait after the install is bounded: the lookup alone would hold
        // a black-holed run for 15 s and more (five list fetches of 3 s each).
        // The margin is the process's own end and a loaded machine.
        constexpr long long kMarginMs = 3000;
        // The run must end no later than kSilentServiceWaitMs plus 3000 ms after the log's
        // completion line.
        EXPECT_LE(endedMs - completeMs, static_cast<long long>(kSilentServiceWaitMs) + kMarginMs) << text;
        // Printed so the actual wait of each behaviour shows in the test output.
        std::printf("%s service: the run ended %lld ms after the install\n", service.name, endedMs - completeMs);
        ExpectProductNotStarted();
        for (const CRecordedRequest& record : m_session->Records())
            EXPECT_FALSE(IsReport(record)) << "a report without a service address: " << record.url;
    }
}

TEST_F(SilentInstallE2ETest, ADamagedPackageEndsWith1619AndNothingIsInstalled) {
    // The build's manifest stays in the copies: the damage comes after the build.
    m_bKeepPackageManifest = true;
    // The ASSERTs inside these lambdas end only the lambda, so the caller checks HasFatalFailure
    // after running each damage.
    const struct {
        const char* what;
        std::function<void(const std::wstring& ventaro)> damage;
    } cases[] = {
        {"a changed file", [](const std::wstring& ventaro) {
             ASSERT_TRUE(testsupport::WriteFileBytes(ventaro + L"\\readme.txt", "changed after the release"));
         }},
        {"a missing program", [](const std::wstring& ventaro) {
             ASSERT_TRUE(::DeleteFileW((ventaro + L"\\UnInstall.exe").c_str()));
         }},
    };
    int round = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Each case damages its own fresh package copy, named with round numbers 1 and 2.
        const std::wstring package = MakePackage(L"damaged package " + std::to_wstring(++round));
        entry.damage(package + L"\\Ventaro");
        // Stops the whole test if the damage itself could not be made.
        if (HasFatalFailure()) return;
        const std::wstring installPath = ScratchPath(L"damaged target " + std::to_wstring(round));
        std::vector<CSeenWindow> windows;
        EXPECT_EQ(RunToEnd(package, L"/S /D=" + installPath, windows), ProcessExitCode(SetupExitCode::DamagedPackage));
        EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
        // The product program must not appear in the target.
        EXPECT_FALSE(testsupport::Exists(installPath + L"\\Ventaro\\TavrinIP.exe"));
        ExpectNothingRegistered();
    }
    ExpectProductNotStarted();
}

TEST_F(SilentInstallE2ETest, TheLogSwitchWritesTheNamedFileAndRefusesALinkThere) {
    const std::wstring package = MakePackage(L"package");
    const std::wstring logFolder = ScratchPath(L"日志 folder");
    // The folder is made beforehand, so the run only has to create the log file in it.
    ASSERT_TRUE(testsupport::MakeFolders(logFolder));
    const std::wstring log = logFolder + L"\\install copy.log";
    const std::wstring installPath = ScratchPath(L"logged install");

    std::vector<CSeenWindow> windows;
    EXPECT_EQ(RunToEnd(package, L"/S /LOG=\"" + log + L"\" /D=" + installPath, windows),
              ProcessExitCode(SetupExitCode::Success));
    EXPECT_TRUE(windows.empty()) << DescribeWindows(windows);
    const std::string written = testsupport::ReadFileBytes(log);
    // The run's header, the folder (Chinese and all), and the outcome.
    EXPECT_NE(written.find("Install.exe "), std::string::npos) << written;
    // The path is searched for in Narrow's encoding of it.
    EXPECT_NE(written.find(Narrow(installPath)), std::string::npos) << written;
    EXPECT_NE(written.find("silent install ended with exit code 0 (success)"), std::string::npos) << written;
    ASSERT_TRUE(testsupport::Exists(installPath + L"\\Ventaro\\TavrinIP.exe"));

    // A link planted at the log's name: its target is left as it was, and the
    // install still runs.
    RemoveInstallRecords();
    const std::wstring target = ScratchPath(L"precious.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "precious"));
    const std::wstring link = logFolder + L"\\planted.log";
    ASSERT_TRUE(testsupport::MakeFileLink(link, target));
    const std::wstring secondPath = ScratchPath(L"second logged install");
    // RunToEnd overwrites the vector, so it now holds the second run's windows; they are not
    // checked here.
    EXPECT_EQ(RunToEnd(package, L"/S /LOG=\"" + link + L"\" /D=" + secondPath, windows),
              ProcessExitCode(SetupExitCode::Success));
    EXPECT_EQ(testsupport::ReadFileBytes(target), "precious");
    EXPECT_TRUE(testsupport::Exists(secondPath + L"\\Ventaro\\TavrinIP.exe"));
    // Removes the link itself rather than its target, given the link's own attributes.
    EXPECT_TRUE(testsupport::RemoveLinkItself(link, ::GetFileAttributesW(link.c_str())));
}

}  // namespace
