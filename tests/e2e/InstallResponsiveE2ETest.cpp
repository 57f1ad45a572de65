// The installer's window stays live while the install runs: the percentage
// follows the copy of a large product, a close asks and stops the copy,
// leaving the target as it was, and a silent or absent service neither holds
// the window nor receives a report without an address.
#include "tests/support/InstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "installer/InstallJob.h"
#include "system/ProductLayout.h"
#include "installer/Registration.h"
#include "system/ProcessList.h"

#include <algorithm>
#include <cwchar>
#include <set>

using namespace automation;
using namespace installe2e;

namespace {

// A product large enough that its copy takes seconds under Wine.
constexpr int kBulkFolders = 50;
constexpr int kBulkFilesPerFolder = 200;
// The automation's measure of a blocked window: far above the 100 ms goal,
// far below what a blocking copy or report takes.
constexpr DWORD kAnswerBoundMs = 2000;

int PercentValue(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

// Adds kBulkFolders x kBulkFilesPerFolder small files below `ventaro`\bulk.
void AddBulkFiles(const std::wstring& ventaro) {
    const std::string bytes(2048, 'b');
    for (int folder = 0; folder < kBulkFolders; ++folder) {
        const std::wstring path = ventaro + L"\\bulk\\part" + std::to_wstring(folder);
        ASSERT_TRUE(testsupport::MakeFolders(path));
        for (int file = 0; file < kBulkFilesPerFolder; ++file)
            ASSERT_TRUE(testsupport::WriteFileBytes(path + L"\\f" + std::to_wstring(file) + L".dat", bytes));
    }
}

class InstallResponsive : public InstallE2ETest {
protected:
    // Asks the window the time it takes to answer WM_NULL; false when it
    // does not answer within the bound.
    bool Answers(ULONGLONG& tookMs) {
        DWORD_PTR result = 0;
        const ULONGLONG sent = ::GetTickCount64();
        const bool answered =
            ::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerBoundMs, &result) != 0;
        tookMs = ::GetTickCount64() - sent;
        return answered;
    }

    // The percentage once it has moved past `above` (the copy has begun to count).
    bool WaitForPercentAbove(int above) {
        const HWND percent = Element(L"ID_TextPercent");
        return WaitFor([&] { return PercentValue(GetText(percent)) > above; }, kInstallTimeoutMs, 5);
    }

    // Closes the window as its close button does, expects the question, and
    // answers that the install shall stop.
    void CloseAndStop() {
        ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
        const CMessageBox box = WaitForMessageBox(m_installer.ProcessId(), kStopInstallCaption, kStateTimeoutMs);
        ASSERT_NE(box.window, nullptr) << "no question when the window was closed during the install";
        EXPECT_NE(box.text.find(L"是否停止安装"), std::wstring::npos) << Narrow(box.text);
        ASSERT_TRUE(::PostMessageW(box.window, WM_COMMAND, IDYES, 0));
        DWORD exitCode = 1;
        ASSERT_TRUE(m_installer.WaitForExit(kInstallTimeoutMs, &exitCode)) << "the installer did not end";
        EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
    }

    void ExpectNoReportsAndNoBareHost() {
        for (const CRecordedRequest& record : m_session->Records()) {
            EXPECT_NE(record.host, "api") << record.url;
            EXPECT_FALSE(IsReport(record)) << "a report without a service address: " << record.url;
        }
    }
};

TEST_F(InstallResponsive, TheWindowAnswersAndThePercentageFollowsALargeCopy) {
    const std::wstring package = MakePackage(L"package");
    AddBulkFiles(package + L"\\Ventaro");
    const std::wstring installPath = ScratchPath(L"large product");
    ForgetLater(installPath);

    StartInstaller(package);
    OpenCustomPage();
    InstallInto(installPath);
    const HWND percent = Element(L"ID_TextPercent");
    const HWND start = Element(L"ID_BtnTryRightnow");

    // Until the start button shows: every 50 ms the window must answer, and
    // the percentage may only rise; while the copy has not ended (the
    // uninstall entry is written right after it) it stays short of 100.
    ULONGLONG worstMs = 0;
    int previous = 0;
    std::set<int> duringCopy;
    const ULONGLONG deadline = ::GetTickCount64() + kInstallTimeoutMs;
    while (!IsVisible(start) && ::GetTickCount64() < deadline) {
        ULONGLONG tookMs = 0;
        ASSERT_TRUE(Answers(tookMs)) << "the window did not answer within " << kAnswerBoundMs << " ms";
        worstMs = std::max(worstMs, tookMs);
        const bool copyOver = testsupport::KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        const std::wstring text = GetText(percent);
        if (!text.empty() && text.back() == L'%') {
            const int value = PercentValue(text);
            EXPECT_GE(value, previous) << "the percentage went back to " << Narrow(text);
            previous = std::max(previous, value);
            if (!copyOver) {
                EXPECT_LT(value, 100) << "100% while files were still being copied";
                if (value > 30) duringCopy.insert(value);
            }
        }
        ::Sleep(50);
    }
    ASSERT_TRUE(IsVisible(start)) << "the start button did not appear";
    // The count's last text, under the start button: 100% only now.
    EXPECT_EQ(GetText(percent), L"100%");
    // The count moved with the copy, not in one jump after it.
    EXPECT_GE(duringCopy.size(), 5u) << "the percentage did not follow the copy";
    std::printf("worst answer during the install: %llu ms, %zu values during the copy\n", worstMs, duringCopy.size());
    EXPECT_EQ(testsupport::ListFiles(installPath + L"\\Ventaro\\bulk").size(),
              static_cast<size_t>(kBulkFolders * kBulkFilesPerFolder))
        << "the product tree is incomplete";
}

TEST_F(InstallResponsive, StopDuringTheCopyLeavesTheTargetAsItWasAndRegistersNothing) {
    const std::wstring package = MakePackage(L"package");
    AddBulkFiles(package + L"\\Ventaro");
    const std::wstring parent = ScratchPath(L"stopped install");
    ASSERT_TRUE(testsupport::MakeFolders(parent));
    ASSERT_TRUE(testsupport::WriteFileBytes(parent + L"\\user's notes.txt", "mine"));
    const std::wstring installPath = parent + L"\\new folder";
    ForgetLater(parent);

    StartInstaller(package);
    OpenCustomPage();
    InstallInto(installPath);
    ASSERT_TRUE(WaitForPercentAbove(31));
    CloseAndStop();

    EXPECT_FALSE(testsupport::Exists(installPath)) << "the folders this run made are still there";
    EXPECT_EQ(testsupport::ListFiles(parent), std::vector<std::wstring>{L"user's notes.txt"});
    ExpectNothingRegistered();
    const CShortcutFiles files = ShortcutFiles();
    for (const std::wstring* file : {&files.desktop, &files.startMenu, &files.uninstaller})
        EXPECT_FALSE(testsupport::Exists(*file)) << Narrow(*file);
    EXPECT_TRUE(LaunchRecords().empty());
}

TEST_F(InstallResponsive, AReinstallStoppedHalfwayKeepsTheFilesThatWereThere) {
    const std::wstring package = MakePackage(L"package");
    const std::wstring installPath = ScratchPath(L"reinstall");
    const std::wstring productFolder = installPath + L"\\Ventaro";
    ForgetLater(installPath);
    // The product as an earlier install left it, with a file of the user's.
    ASSERT_TRUE(testsupport::MakeFolders(productFolder));
    ASSERT_TRUE(testsupport::CopyFolderTree(package + L"\\Ventaro", productFolder));
    ASSERT_TRUE(testsupport::WriteFileBytes(productFolder + L"\\user.cfg", "kept"));
    const std::vector<std::wstring> before = testsupport::ListFiles(productFolder);
    AddBulkFiles(package + L"\\Ventaro");

    StartInstaller(package);
    OpenCustomPage();
    InstallInto(installPath);
    ASSERT_TRUE(WaitForPercentAbove(31));
    CloseAndStop();

    EXPECT_EQ(testsupport::ListFiles(productFolder), before);
    EXPECT_EQ(testsupport::ReadFileBytes(productFolder + L"\\user.cfg"), "kept");
    EXPECT_FALSE(testsupport::Exists(productFolder + L"\\bulk"));
    ExpectNothingRegistered();
}

// A service that is black-holed (connections accepted, never answered, as
// behind a firewall that drops its packets) or absent (connections refused)
// holds neither the window nor the launch, and gets no report: no address
// ever answered.
TEST_F(InstallResponsive, ASilentOrAbsentServiceHoldsNothingAndGetsNoReport) {
    for (const standin::CSilentService& service : standin::SilentServices()) {
        SCOPED_TRACE(service.name);
        ASSERT_TRUE(m_session->SetScenario(CStandinScenario().Default(service.behaviour)));
        ASSERT_TRUE(m_session->ClearRecords());
        ::DeleteFileW(m_launchLog.c_str());
        const std::wstring package = MakePackage(L"package " + std::wstring(service.folderName));
        const std::wstring installPath = package + L" target";
        ForgetLater(installPath);

        StartInstaller(package);
        ULONGLONG tookMs = 0;
        ASSERT_TRUE(Answers(tookMs)) << "the first window did not answer";
        OpenCustomPage();
        InstallInto(installPath);
        const HWND start = Element(L"ID_BtnTryRightnow");
        ASSERT_TRUE(WaitFor([&] { return IsVisible(start); }, kInstallTimeoutMs, 50));
        ASSERT_TRUE(Click(start, false));
        DWORD exitCode = 1;
        // The product starts and the installer ends without a report to wait for.
        ASSERT_TRUE(m_installer.WaitForExit(kStateTimeoutMs, &exitCode)) << "the launch waited on the service";
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(LaunchRecords().size(), 1u);
        // The lookup ran (the configuration hosts were asked); the installer
        // has ended, so whatever it sent has been recorded.
        EXPECT_FALSE(m_session->Records().empty());
        ExpectNoReportsAndNoBareHost();
        KillProcessByName(L"TavrinIP.exe");
        RemoveInstallRecords();
    }
}

}  // namespace
