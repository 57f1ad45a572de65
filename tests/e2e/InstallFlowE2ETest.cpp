// The whole install, end to end: the real Install.exe from a copy of the
// package, driven through its window with the stand-in service as proxy; the
// installed tree, the registry, the shortcuts, the product's start and the
// reports the service received are read back.
#include "tests/support/InstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "system/ProductLayout.h"
#include "installer/Registration.h"

#include <algorithm>

using namespace automation;
using namespace installe2e;

namespace {

bool IsApiHost(const std::string& host) { return host == kApiHost1 || host == kApiHost2; }

std::string Describe(const std::vector<CRecordedRequest>& records) {
    std::string text;
    for (const CRecordedRequest& record : records)
        text += "\n  #" + std::to_string(record.seq) + " " + record.method + " " + record.url + " [" + record.mode +
                ", signature " + record.signature + "] " + record.body;
    return text;
}

// The report after the probe won (the only 2056). No report goes out before:
// no service address is known when the window is made.
bool HasTheEarlyReport(const std::vector<CRecordedRequest>& records) {
    bool probeAnswered = false;
    for (const CRecordedRequest& record : records) {
        if (record.IsApiCall("api/client/check_update") && record.mode == "json" && IsApiHost(record.host))
            probeAnswered = true;
        if (IsReport(record) && probeAnswered && IsApiHost(record.host)) return true;
    }
    return false;
}

// No request ever names the bare host "api" (a report without an address).
void ExpectNoBareApiHost(const std::vector<CRecordedRequest>& records) {
    for (const CRecordedRequest& record : records) EXPECT_NE(record.host, "api") << record.url;
}

TEST_F(InstallE2ETest, QuickInstallIntoTheDefaultFolderThenTheStartButtonLaunchesTheProduct) {
    const std::wstring package = MakePackage(L"package");
    CExpectedInstall install = ExpectedInstall(package, UseDefaultFolder());
    const std::wstring product = install.productFolder + L"TavrinIP.exe";

    StartInstaller(package);
    EXPECT_EQ(GetText(Element(L"ID_EditRoute")), install.installPath);
    // The probes of the two candidates and the report after the winner's 2056.
    const auto startup = m_session->WaitForRecords(HasTheEarlyReport, 30000);
    ASSERT_TRUE(HasTheEarlyReport(startup)) << "no report after the probe:" << Describe(startup);

    install.clickedNoEarlier = Now();
    ClickQuickInstall();
    install.clickedNoLater = Now();
    ExpectProgressFollowedTheCopy(WatchProgress(product, install.sourceFolder));
    EXPECT_FALSE(IsVisible(Element(L"ID_EleTextPercentContent")));
    EXPECT_TRUE(IsVisible(Element(L"ID_BtnTryRightnow")));

    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);
    ExpectShortcuts(install, false);
    const std::vector<CRecordedRequest> early = ClientLogs();
    ExpectReports(early, 1);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_TRUE(IsApiHost(early[0].host)) << early[0].url;
    EXPECT_TRUE(LaunchRecords().empty());

    // The handler ends with the window: post the click and wait for the end.
    ASSERT_TRUE(Click(Element(L"ID_BtnTryRightnow"), false));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_installer.WaitForExit(30000, &exitCode)) << "the installer did not close";
    EXPECT_EQ(exitCode, 0u);

    ASSERT_TRUE(WaitFor([&] { return !LaunchRecords().empty(); }, 20000)) << "the product did not start";
    const auto launches = LaunchRecords();
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_EQ(launches[0].size(), 4u);
    const std::wstring& workingFolder = launches[0][2];
    const std::wstring& commandLine = launches[0][3];
    EXPECT_EQ(workingFolder + L"\\", install.productFolder) << Narrow(workingFolder);
    EXPECT_NE(commandLine.find(product), std::wstring::npos) << Narrow(commandLine);
    ASSERT_GE(commandLine.size(), 5u);
    EXPECT_EQ(commandLine.substr(commandLine.size() - 5), L" -a a") << Narrow(commandLine);

    ExpectShortcuts(install, true);
    EXPECT_EQ(DesktopLinksTo(product), 1);

    // The second report, sent by the start button beside the launch; the
    // installer has ended, so it has arrived.
    const std::vector<CRecordedRequest> reports = ClientLogs();
    ExpectReports(reports, 2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(IsApiHost(reports[1].host)) << reports[1].url;
    ExpectNoBareApiHost(m_session->Records());
}

TEST_F(InstallE2ETest, CustomInstallIntoALongChineseFolderAndAReinstallKeepsTheOemFiles) {
    const std::wstring package = MakePackage(L"package");
    CExpectedInstall install = ExpectedInstall(
        package, ScratchPath(L"安装目录 测试\\a folder whose name alone is longer than forty characters"));
    ASSERT_GT(install.installPath.size(), 40u);

    StartInstaller(package);
    OpenCustomPage();
    InstallIntoAndWatch(install);
    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);
    ExpectShortcuts(install, false);
    // Closed without the start button: the product does not start.
    ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_installer.WaitForExit(20000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(LaunchRecords().empty());

    // The customer's OEM settings, an outdated file and one the package lacks.
    const std::string customer = "[oem]\r\nname=customer\r\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(install.productFolder + L"nordecka.ini", customer));
    ASSERT_TRUE(testsupport::WriteFileBytes(install.productFolder + L"oem_file_name.ini", customer));
    ASSERT_TRUE(testsupport::WriteFileBytes(install.productFolder + L"readme.txt", "outdated"));
    ASSERT_TRUE(testsupport::WriteFileBytes(install.productFolder + L"data\\lang\\zh-CN.txt", "outdated"));
    ASSERT_TRUE(testsupport::WriteFileBytes(install.productFolder + L"only-installed.txt", "stays"));

    // The second run proposes the remembered folder; the one-click install
    // takes it.
    StartInstaller(package);
    EXPECT_EQ(GetText(Element(L"ID_EditRoute")), install.installPath);
    install.clickedNoEarlier = Now();
    ClickQuickInstall();
    install.clickedNoLater = Now();
    ExpectProgressFollowedTheCopy(WatchProgress(install.productFolder + L"TavrinIP.exe", install.sourceFolder), false);

    ExpectTreeInstalled(install, false, {L"nordecka.ini", L"oem_file_name.ini"});
    EXPECT_EQ(testsupport::ReadFileBytes(install.productFolder + L"nordecka.ini"), customer);
    EXPECT_EQ(testsupport::ReadFileBytes(install.productFolder + L"oem_file_name.ini"), customer);
    EXPECT_EQ(testsupport::ReadFileBytes(install.productFolder + L"only-installed.txt"), "stays");
    ExpectRegistered(install);
    ExpectShortcuts(install, false);
}

TEST_F(InstallE2ETest, AStoredServiceAddressIsProbedInsteadOfTheListAndGetsTheReports) {
    const std::wstring package = MakePackage(L"package");
    ASSERT_TRUE(m_storedUrl.SetString(L"http://" + std::wstring(kApiHost2, kApiHost2 + sizeof(kApiHost2) - 1) + L"/"));
    StartInstaller(package);
    m_session->WaitForRecords(
        [](const std::vector<CRecordedRequest>& found) {
            // The report after the probe of the stored address won.
            return std::count_if(found.begin(), found.end(), [](const CRecordedRequest& record) {
                       return IsReport(record);
                   }) >= 1;
        },
        30000);
    // A list fetch would have been started before the probe that led to
    // this report, so it would show among the records by now.
    const std::vector<CRecordedRequest> all = m_session->Records();
    ASSERT_FALSE(all.empty());
    int probes = 0;
    for (const CRecordedRequest& record : all) {
        EXPECT_NE(record.path, "/quenlo/bg.gif") << "the address list was fetched: " << record.url;
        if (record.IsApiCall("api/client/check_update")) {
            ++probes;
            // The stored address as it is: no "//" appended.
            EXPECT_EQ(record.url, std::string("http://") + kApiHost2 + "/api/client/check_update");
            EXPECT_EQ(record.signature, "valid");
        }
    }
    EXPECT_EQ(probes, 1) << Describe(all);
    ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    EXPECT_TRUE(m_installer.WaitForExit(20000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
    // Everything the installer sent has arrived now that it has ended: the
    // report after the probe won, and the one of the window's creation when
    // the probe had won by then (never one without the address).
    const std::vector<CRecordedRequest> reports = ClientLogs();
    ASSERT_GE(reports.size(), 1u);
    ASSERT_LE(reports.size(), 2u);
    ExpectReports(reports, reports.size());
    for (const CRecordedRequest& report : reports)
        EXPECT_EQ(report.url, std::string("http://") + kApiHost2 + "/api/client/client_log");
    ExpectNoBareApiHost(m_session->Records());
    EXPECT_FALSE(testsupport::KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
}

}  // namespace
