// The real programs in a hostile world: a service that answers with 100 MB
// pages, 100,000-deep JSON, a one-byte-a-second trickle, resets and
// redirects; a package without its product tree; a full target drive; a
// target file held open by another running program. The wizard and the
// install go on (or stop with a box that says why), nothing half-done is
// registered, and the programs end normally.
#include "system/DiagnosticLog.h"
#include "system/SetupExitCode.h"
#include "tests/support/FullDrive.h"
#include "tests/support/InstallE2ETestSupport.h"

#include "tests/support/PackageFolder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include "installer/CopyTree.h"
#include "installer/InstallSequence.h"

#include <random>

using namespace automation;
using namespace installe2e;

namespace {

constexpr char kStart[] = "5B2D3E";
constexpr char kEnd[] = "3C2D5D";
constexpr DWORD kExitTimeoutMs = 60000;

// Candidate API hosts, each misbehaving in its own way, and one that would
// answer but is only named by a redirect.
constexpr char kHugeHost[] = "huge.hostile-e2e.example";
constexpr char kDeepHost[] = "deep.hostile-e2e.example";
constexpr char kTrickleHost[] = "trickle.hostile-e2e.example";
constexpr char kResetHost[] = "reset.hostile-e2e.example";
constexpr char kRedirectHost[] = "redirect.hostile-e2e.example";
constexpr char kRedirectTarget[] = "good.hostile-e2e.example";
// The host libcurl would see in a report sent before a service address was
// chosen ("api/client/client_log" without a base address): none may go there.
constexpr char kBareReportHost[] = "api";

// The stand-in's "stream" behaviour (standin.py).
Json::Value Stream(const std::string& prefix, unsigned long long length = 0, int chunk = 65536, int pauseMs = 0) {
    Json::Value behaviour;
    behaviour["mode"] = "stream";
    behaviour["prefix"] = prefix;
    behaviour["length"] = static_cast<Json::UInt64>(length);
    behaviour["chunk"] = chunk;
    behaviour["pause_ms"] = pauseMs;
    return behaviour;
}

std::string Repeat(const std::string& text, size_t count) {
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

class HostilePrograms : public InstallE2ETest {
protected:
    // Ends the wizard with Alt+F4 (no product start) and expects a normal
    // end with the exit code of what happened before: a failed install's
    // 1603, or 1602 for a wizard closed before any install.
    void CloseAndExpectNormalEnd(SetupExitCode expected) {
        ASSERT_TRUE(::PostMessageW(m_window, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29)));
        DWORD exitCode = 1;
        ASSERT_TRUE(m_installer.WaitForExit(kExitTimeoutMs, &exitCode)) << "the installer kept running";
        EXPECT_EQ(exitCode, static_cast<DWORD>(expected));
    }

    // The failure box of the install sequence: names `what`, shows `reason`.
    void ExpectFailureBox(const std::wstring& what, const std::wstring& reason) {
        const CMessageBox box = WaitForMessageBox(m_installer.ProcessId(), kInstallFailureCaption, kInstallTimeoutMs);
        ASSERT_NE(box.window, nullptr) << "no failure box";
        EXPECT_NE(box.text.find(what), std::wstring::npos) << Narrow(box.text);
        EXPECT_NE(box.text.find(reason), std::wstring::npos) << Narrow(box.text);
        ASSERT_TRUE(AnswerMessageBox(box));
        ASSERT_TRUE(WaitFor([&] { return GetText(Element(L"ID_TextPercent")) == L"安装失败"; }, kStateTimeoutMs))
            << Narrow(GetText(Element(L"ID_TextPercent")));
        EXPECT_FALSE(IsVisible(Element(L"ID_BtnTryRightnow")));
        ExpectNothingRegistered();
    }

    std::vector<CRecordedRequest> RecordsFor(const std::string& host) {
        std::vector<CRecordedRequest> found;
        for (const CRecordedRequest& record : m_session->Records()) {
            if (record.host == host) found.push_back(record);
        }
        return found;
    }
};

}  // namespace

TEST_F(HostilePrograms, InstallGoesOnWhileTheServiceMisbehavesAndTheProgramEndsNormally) {
    CEncodedConfig encoded;
    std::string error;
    const std::string candidates = std::string("http://") + kHugeHost + "|http://" + kDeepHost + "|http://" +
                                   kTrickleHost + "|http://" + kResetHost + "|http://" + kRedirectHost;
    ASSERT_TRUE(StandinEncodeConfig(candidates, "lower", encoded, error)) << error;
    // The configuration page: its markers first, then 100 MB of image bytes.
    ASSERT_TRUE(m_session->SetHost(kStandinPrimaryConfigHost,
                                   Stream(std::string("GIF89a") + kStart + encoded.payload + kEnd, 100ull << 20,
                                          1 << 20)));
    ASSERT_TRUE(m_session->SetHost(kHugeHost, Stream("{\"data\":\"", 100ull << 20, 1 << 20)));
    ASSERT_TRUE(m_session->SetHost(kDeepHost, Stream(Repeat("[", 100000) + Repeat("]", 100000))));
    ASSERT_TRUE(m_session->SetHost(kTrickleHost, Stream("{\"code\":0,\"msg\":\"ok\"}", 0, 1, 1000)));
    Json::Value reset = Stream("{\"code\":0,\"data\":[", 100000, 1000);
    reset["fill"] = "1,";
    reset["reset_after"] = 30000;
    ASSERT_TRUE(m_session->SetHost(kResetHost, reset));
    Json::Value redirect = Stream("<html>moved</html>");
    redirect["status"] = 307;
    redirect["headers"]["Location"] = std::string("http://") + kRedirectTarget + "//api/client/check_update";
    ASSERT_TRUE(m_session->SetHost(kRedirectHost, redirect));
    ASSERT_TRUE(m_session->SetHost(kRedirectTarget, standin::JsonAnswer()));
    // A report sent without an address would trickle too; none may be sent.
    ASSERT_TRUE(m_session->SetHost(kBareReportHost, Stream("{\"code\":0,\"msg\":\"ok\"}", 0, 1, 1000)));

    const std::wstring package = MakePackage(L"package");
    CExpectedInstall install;
    install.sourceFolder = package + L"\\Ventaro";
    install.installPath = ScratchPath(L"hostile service");
    install.productFolder = install.installPath + L"\\Ventaro\\";
    ForgetLater(install.installPath);

    StartInstaller(package);
    // The window answers at once: nothing that waits runs on its thread.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, kWindowTimeoutMs, &answer));
    OpenCustomPage();
    InstallIntoAndWatch(install);
    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);
    ExpectShortcuts(install, false);

    // Every candidate was asked and none won: no service address, so no
    // report went anywhere. The install may end before the probes reach the
    // stand-in, so each candidate's request is waited for.
    for (const char* host : {kHugeHost, kDeepHost, kTrickleHost, kResetHost, kRedirectHost}) {
        EXPECT_TRUE(WaitFor([&] { return !RecordsFor(host).empty(); }, kWindowTimeoutMs)) << host;
    }
    EXPECT_TRUE(RecordsFor(kRedirectTarget).empty()) << "a redirect was followed";

    ASSERT_TRUE(Click(Element(L"ID_BtnTryRightnow"), false));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_installer.WaitForExit(kExitTimeoutMs, &exitCode)) << "the installer kept running";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(LaunchRecords().size(), 1u);
    EXPECT_TRUE(ClientLogs().empty());
    EXPECT_TRUE(RecordsFor(kBareReportHost).empty());
}

TEST_F(HostilePrograms, APackageWithoutItsProductTreeSaysSoAndTheProgramEndsNormally) {
    const std::wstring package = MakePackage(L"package");
    testsupport::RemoveTree(package + L"\\Ventaro");
    ASSERT_FALSE(testsupport::Exists(package + L"\\Ventaro"));
    const std::wstring installPath = ScratchPath(L"no product");
    ForgetLater(installPath);

    StartInstaller(package);
    OpenCustomPage();
    ASSERT_TRUE(SetText(Element(L"ID_EditRoute"), installPath));
    ASSERT_TRUE(Click(Element(L"ID_BtnQuick2")));
    ExpectFailureBox(package + L"\\Ventaro", SystemMessageText(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(testsupport::Exists(installPath + L"\\Ventaro\\TavrinIP.exe"));
    CloseAndExpectNormalEnd(SetupExitCode::FatalError);
}

TEST_F(HostilePrograms, AFullTargetDriveStopsTheInstallAtTheFileThatDidNotFit) {
    const std::string reason = testsupport::FullDriveUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << "no size-limited drive: " << reason;
    const std::wstring package = MakePackage(L"package");
    const std::wstring installPath = L"R:\\hostile install";
    testsupport::RemoveTree(installPath);
    ForgetLater(installPath);
    // The drive is filled first: the stripped product tree (about 2.4 MB)
    // would fit on the empty drive. What stays free is less than the tree's
    // largest program.
    const std::wstring filler = L"R:\\filler";
    testsupport::RemoveTree(filler);
    ForgetLater(filler);
    ASSERT_TRUE(::CreateDirectoryW(filler.c_str(), nullptr)) << ::GetLastError();
    ULARGE_INTEGER available{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(L"R:\\", &available, nullptr, nullptr)) << ::GetLastError();
    constexpr ULONGLONG kLeftBytes = 256 * 1024;
    if (available.QuadPart > kLeftBytes) {
        ASSERT_TRUE(testsupport::WriteFilledFile(filler + L"\\filler.bin",
                                                 static_cast<size_t>(available.QuadPart - kLeftBytes), 'f'));
    }

    StartInstaller(package);
    OpenCustomPage();
    ASSERT_TRUE(SetText(Element(L"ID_EditRoute"), installPath));
    ASSERT_TRUE(Click(Element(L"ID_BtnQuick2")));
    ExpectFailureBox(installPath + L"\\Ventaro\\", SystemMessageText(ERROR_DISK_FULL));
    CloseAndExpectNormalEnd(SetupExitCode::FatalError);
}

TEST_F(HostilePrograms, AFileHeldByAnotherRunningProgramStopsTheInstallAndStaysAsItWas) {
    const std::wstring package = MakePackage(L"package");
    const std::wstring installPath = ScratchPath(L"held");
    ForgetLater(installPath);
    const std::wstring held = installPath + L"\\Ventaro\\data\\servers.dat";
    ASSERT_TRUE(testsupport::WriteFileBytes(held, "the servers of the earlier install"));
    const std::wstring ready = ScratchPath(L"holder-ready");
    CStartedProgram holder;
    const bool started = StartFileHolder(holder, held, ready);
    ASSERT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
    ASSERT_TRUE(WaitFor([&] { return testsupport::Exists(ready); }, kStateTimeoutMs)) << "the holder did not start";

    StartInstaller(package);
    OpenCustomPage();
    ASSERT_TRUE(SetText(Element(L"ID_EditRoute"), installPath));
    ASSERT_TRUE(Click(Element(L"ID_BtnQuick2")));
    ExpectFailureBox(held, SystemMessageText(ERROR_SHARING_VIOLATION));
    CloseAndExpectNormalEnd(SetupExitCode::FatalError);
    holder.Terminate();
    EXPECT_EQ(testsupport::ReadFileBytes(held), "the servers of the earlier install");
}

// The uninstaller with a stored address of exactly 520 bytes and no NUL (as
// binary data), which trickles, and a list it never needs: the address is
// probed as it is, the window works meanwhile, and closing it ends the
// program at once although the probe is still stuck in its transfer.
TEST_F(HostilePrograms, UninstallerEndsNormallyWhileItsStoredAddressTrickles) {
    std::wstring address = L"http://trickle.hostile-e2e.example/";
    address.resize(260, L'a');
    ASSERT_TRUE(m_storedUrl.SetRaw(REG_BINARY, address.data(), 520));
    ASSERT_TRUE(m_session->SetHost(kTrickleHost, Stream("{\"code\":0,\"msg\":\"ok\"}", 0, 1, 1000)));

    const std::wstring package = MakePackage(L"package");
    CStartedProgram uninstaller;
    ASSERT_TRUE(uninstaller.Start(package + L"\\Ventaro\\UnInstall.exe"));
    const HWND window = FindMainWindow(L"卸载程序", uninstaller.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(window, nullptr) << "no window titled 卸载程序 appeared";
    // The probe asked the stored address, as it was stored, with the API path after it.
    ASSERT_TRUE(WaitFor([&] { return !RecordsFor(kTrickleHost).empty(); }, kStateTimeoutMs));
    std::string narrowAddress(address.begin(), address.end());
    EXPECT_EQ(RecordsFor(kTrickleHost)[0].url, narrowAddress + "api/client/check_update");
    EXPECT_TRUE(RecordsFor(kStandinPrimaryConfigHost).empty()) << "a stored address needs no list";

    // The wizard answers while the probe waits for its bytes.
    const HWND giveUp = FindElement(window, L"ID_BtnGiveup");
    ASSERT_TRUE(Click(giveUp));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(FindElement(window, L"ID_EleUninstallPage3")); }, kStateTimeoutMs));
    ASSERT_TRUE(Click(FindElement(window, L"ID_BtnClose"), false));
    DWORD exitCode = 1;
    ASSERT_TRUE(uninstaller.WaitForExit(kStateTimeoutMs, &exitCode)) << "the uninstaller kept running";
    EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
    // Nothing was removed: closing on page 3 only stops the product.
    EXPECT_TRUE(testsupport::Exists(package + L"\\Ventaro\\UnInstall.exe"));
}

// A layout whose bytes after the root element stall the XML reader (it would
// return the same node forever): the program must end with its failure code
// and say why, not wait without a window.
TEST_F(HostilePrograms, ALayoutThatStallsTheXmlReaderEndsTheProgramAndSaysWhy) {
    const std::wstring package = MakePackage(L"package");
    std::string layout = "<window size=\"300,200\">";
    std::mt19937 random(9);  // bytes on which Wine's XmlLite repeats one text node
    for (int i = 0; i < 512; ++i) layout += static_cast<char>(random() % 256);
    ASSERT_TRUE(testsupport::WriteFileBytes(package + L"\\Install\\TavrinIP\\Install.xml", layout));
    CStartedProgram installer;
    ASSERT_TRUE(installer.Start(package + L"\\Install.exe", L"", true));
    DWORD exitCode = 0;
    ASSERT_TRUE(installer.WaitForExit(kExitTimeoutMs, &exitCode)) << "the installer waits without a window";
    EXPECT_NE(exitCode, 0u);
    EXPECT_EQ(FindMainWindow(L"", installer.ProcessId(), 0), nullptr);
    EXPECT_NE(installer.Output().find("Install.xml("), std::string::npos) << installer.Output();
    EXPECT_NE(installer.Output().find("makes no progress"), std::string::npos) << installer.Output();
}

// Without its resource file the installer still builds its window from the
// layout (with the toolkit's own looks) and the wizard works. (The toolkit
// names the missing file on standard output; LayoutShapeTest checks that.)
TEST_F(HostilePrograms, AMissingResourceFileLeavesAWorkingWizard) {
    const std::wstring package = MakePackage(L"package");
    ASSERT_TRUE(::DeleteFileW((package + L"\\Install\\TavrinIP\\resource.res").c_str()));
    ASSERT_TRUE(m_installer.Start(package + L"\\Install.exe"));
    m_window = FindMainWindow(kInstallerTitle, m_installer.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(m_window, nullptr) << "no window titled 安装程序 appeared";
    OpenCustomPage();
    EXPECT_TRUE(IsVisible(Element(L"ID_ElePage2")));
    CloseAndExpectNormalEnd(SetupExitCode::UserCancelled);
}
