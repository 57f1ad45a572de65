// "ID_BtnSayGoodbye" end to end, on products installed by the real installer:
// what the removal and its clean-up batch delete, what they leave, the
// uninstall report and log, and the user's files that must survive (a copy of
// the uninstaller run from a foreign folder, a link to user files inside the
// product folder, a "1.bat" of the user's in the current directory, a file
// held open by a running program, a shortcut of the user's in the program
// group).
#include "tests/e2e/UninstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"
#include "uninstaller/ProductFolder.h"
#include "uninstaller/ProductRemoval.h"

#include <regex>

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

// Typed into the reason edits: no request may carry it.
constexpr wchar_t kTypedReason[] = L"e2e-reason-too-slow";
constexpr char kTypedReasonText[] = "e2e-reason-too-slow";
constexpr wchar_t kTypedWay[] = L"e2e-way-home-line";
constexpr char kTypedWayText[] = "e2e-way-home-line";

// Sets the Windows temp folder aside and puts a file in its place while the
// object lives (tests that write clean-up batches hold the ctest lock
// tavrin_cleanup_batch_root). A folder set aside by an interrupted run is
// put back first.
class CBlockedBatchRoot {
public:
    CBlockedBatchRoot() {
        wchar_t windows[MAX_PATH] = {};
        const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        m_strRoot = std::wstring(windows, length) + L"\\Temp";
        m_strSaved = m_strRoot + L".tavrin-blocked";
        Restore();
        if (!::MoveFileW(m_strRoot.c_str(), m_strSaved.c_str())) return;
        m_bBlocked = WriteFileBytes(m_strRoot, "not a folder");
    }
    ~CBlockedBatchRoot() { Restore(); }
    CBlockedBatchRoot(const CBlockedBatchRoot&) = delete;
    CBlockedBatchRoot& operator=(const CBlockedBatchRoot&) = delete;
    bool Blocked() const { return m_bBlocked; }

private:
    void Restore() {
        if (m_strSaved.empty() || !IsExistingFolder(m_strSaved)) return;
        ::DeleteFileW(m_strRoot.c_str());
        ::MoveFileW(m_strSaved.c_str(), m_strRoot.c_str());
    }
    std::wstring m_strRoot;
    std::wstring m_strSaved;
    bool m_bBlocked = false;
};

class UninstallRemovalE2ETest : public CUninstallE2ETest {
protected:
    // What the stand-in received, one line per request, for failure messages.
    std::string DescribeRecords() {
        std::string text;
        for (const CRecordedRequest& record : Session().Records()) {
            text += record.method + " " + record.url + " [" + record.signature + "] " + record.body + "\n";
        }
        return text;
    }

    // Waits for the uninstaller's report, which goes out once a service
    // address answered, whatever the wizard does.
    bool WaitForUninstallReport() {
        return !Session()
                    .WaitForRecords(
                        [](const std::vector<CRecordedRequest>& records) {
                            for (const CRecordedRequest& record : records) {
                                if (record.IsApiCall("api/client/client_log") && FormField(record.body, "type") == "3") {
                                    return true;
                                }
                            }
                            return false;
                        },
                        30000)
                    .empty() &&
               !ReportsOfType("3").empty();
    }

    // The product's records as the installer left them, checked before a
    // removal so that their absence afterwards means something.
    void ExpectInstalledRecords(const std::wstring& installPath, const std::wstring& product) {
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
        EXPECT_NE(RegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, kUninstallStringValue).find(product), std::wstring::npos);
        EXPECT_EQ(RegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue), installPath);
        for (const CShortcutName& shortcut : kInstalledShortcutNames) {
            EXPECT_TRUE(Exists(ShortcutPath(shortcut.folderId, shortcut.name))) << shortcut.folderId;
        }
    }

    static std::wstring ProgramGroup() {
        const std::wstring groupShortcut = ShortcutPath(23, L"TavrinIP");
        return groupShortcut.substr(0, groupShortcut.find_last_of(L'\\'));
    }

    // After the clean-up batch: the product folder, the program group and
    // "Software\KRVX" are gone with what they held; the taskbar pin stays.
    void ExpectNoEmptyContainersLeft(const std::wstring& installPath, const std::wstring& product) {
        EXPECT_FALSE(Exists(product)) << "the emptied product folder is left";
        EXPECT_EQ(ListTree(installPath, true), std::vector<std::wstring>{});
        EXPECT_FALSE(Exists(ProgramGroup())) << "the emptied program group is left";
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kInstallPlaceKey)) << "the emptied key Software\\KRVX is left";
        EXPECT_TRUE(Exists(ShortcutPath(kTaskbarPinShortcut.folderId, kTaskbarPinShortcut.name)))
            << "the taskbar pin shortcut stays";
    }

    void ExpectRecordsRemoved() {
        for (const CShortcutName& shortcut : kRemovedShortcutNames) {
            EXPECT_FALSE(Exists(ShortcutPath(shortcut.folderId, shortcut.name)))
                << "shortcut of shell folder " << shortcut.folderId << " left";
        }
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath)) << "uninstall entry left";
        EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue)) << "InstallPlace left";
    }
};

TEST_F(UninstallRemovalE2ETest, SayGoodbyeRemovesTheProductAndLeavesOnlyTheDocumentedLeftovers) {
    CComScope com;
    // A stored service address: the uninstaller probes it first, and the
    // removal leaves it where it is.
    ASSERT_TRUE(m_storedUrl->SetString(kStoredApiAddress));
    // Blanks and brackets in the path: the product's script is started by
    // its quoted full path.
    const std::wstring installPath = Scratch() + L"\\Program Files (x86)\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    ExpectInstalledRecords(installPath, product);
    // A read-only product file goes as well.
    ASSERT_TRUE(::SetFileAttributesW((product + L"\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // A Start-menu shortcut into the product, as an older install may have
    // left: the removal deletes it as well.
    const std::wstring startMenuShortcut = ShortcutPath(11, L"TavrinIP");
    ASSERT_TRUE(SaveShellLink(product + L"\\TavrinIP.exe", startMenuShortcut));
    StartProductInstance(product);
    StartProductInstance(product);
    if (HasFatalFailure()) return;
    const int scriptRuns = CleanupScriptRuns(product);

    StartUninstaller(product + L"\\UnInstall.exe");
    EXPECT_TRUE(WaitForUninstallReport()) << "no uninstall report reached the stand-in";
    GoToPageThree();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetCheck(Element(L"ID_CekChangeError"), true));
    ASSERT_TRUE(SetCheck(Element(L"ID_CekUnchangedIP"), true));
    ASSERT_TRUE(SetText(Element(L"ID_EditOtherReason"), kTypedReason));
    ASSERT_TRUE(SetText(Element(L"ID_EditConectedWay"), kTypedWay));
    const DWORD uninstallerId = m_uninstaller.ProcessId();
    ASSERT_TRUE(Click(Element(L"ID_BtnSayGoodbye"), false));
    DWORD code = 1;
    ASSERT_TRUE(WaitForUninstallerExit(60000, &code)) << "the uninstaller did not end after the removal";
    EXPECT_EQ(code, 0u);

    // Both running instances were stopped, and the product's own script ran.
    for (auto& instance : m_products) {
        EXPECT_TRUE(instance->WaitForExit(10000, nullptr)) << "a product instance still runs";
    }
    EXPECT_TRUE(ProcessesNamed(L"TavrinIP.exe").empty());
    EXPECT_TRUE(WaitFor([&] { return CleanupScriptRuns(product) == scriptRuns + 1; }, 20000, 100))
        << "the product's Uninstall.bat did not run";

    ExpectRecordsRemoved();

    // The running uninstaller's file goes with the clean-up batch, after its delay.
    WaitForCleanup(product);
    EXPECT_TRUE(CleanupBatchesOf(uninstallerId).empty());
    EXPECT_TRUE(ProcessesNamed(L"UnInstall.exe").empty());

    // What is left: the taskbar pin shortcut and "Software\tavrin" with
    // "url"; no empty product folder, program group or "Software\KRVX".
    ExpectNoEmptyContainersLeft(installPath, product);
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, L"Software\\tavrin", L"url"), kStoredApiAddress);

    // One uninstall report, signed, with the machine identity and "type" 3
    // only: the reasons and texts of page 3 go nowhere.
    const std::vector<CRecordedRequest> reports = ReportsOfType("3");
    ASSERT_EQ(reports.size(), 1u) << DescribeRecords();
    EXPECT_EQ(reports[0].signature, "valid");
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_EQ(reports[0].host, kApiHost);
    const std::string clientNum = FormField(reports[0].body, "client_num");
    EXPECT_TRUE(clientNum.empty() || std::regex_match(clientNum, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")))
        << clientNum;
    EXPECT_EQ(reports[0].body, "client_num=" + clientNum + "&type=3");
    for (const CRecordedRequest& record : Session().Records()) {
        EXPECT_EQ(record.body.find(kTypedReasonText), std::string::npos) << record.url;
        EXPECT_EQ(record.body.find(kTypedWayText), std::string::npos) << record.url;
    }
    // With a stored address the first thing on the network is its probe, not
    // the address list.
    for (const CRecordedRequest& record : Session().Records()) {
        EXPECT_NE(record.host, kStandinPrimaryConfigHost) << record.url;
    }
}

TEST_F(UninstallRemovalE2ETest, AProductFolderWithAChineseNameIsRemovedCompletely) {
    ASSERT_TRUE(m_storedUrl->Remove());
    const std::wstring installPath = Scratch() + L"\\程序文件\\塔文 IP 加速";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    ExpectInstalledRecords(installPath, product);
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\节点列表.txt", "nodes"));

    StartUninstaller(product + L"\\UnInstall.exe");
    // Without a stored address the report comes through the address list.
    EXPECT_TRUE(WaitForUninstallReport()) << "no uninstall report reached the stand-in";
    SayGoodbye();
    if (HasFatalFailure()) return;

    ExpectRecordsRemoved();
    WaitForCleanup(product);
    ExpectNoEmptyContainersLeft(installPath, product);
    EXPECT_EQ(ReportsOfType("3").size(), 1u);
}

// A product file held open by a program that still runs survives the removal
// and the batch: it keeps the product folder (and nothing else of it), and
// the uninstall log names it with its whole Chinese path and the system's
// reason.
TEST_F(UninstallRemovalE2ETest, AFileHeldOpenInAChineseFolderKeepsItAndTheLogNamesIt) {
    const std::wstring installPath = Scratch() + L"\\程序文件\\塔文 IP 加速";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    const std::wstring held = product + L"\\data\\节点列表.txt";
    ASSERT_TRUE(WriteFileBytes(held, "nodes"));
    const std::wstring ready = Scratch() + L"\\holder-ready";
    CStartedProgram holder;
    const bool started = StartFileHolder(holder, held, ready);
    ASSERT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
    ASSERT_TRUE(WaitFor([&] { return Exists(ready); }, kWindowTimeoutMs, 50)) << "the holder did not start";

    StartUninstaller(product + L"\\UnInstall.exe");
    SayGoodbye();
    if (HasFatalFailure()) return;
    ExpectRecordsRemoved();
    WaitForCleanup(product);
    EXPECT_TRUE(holder.IsRunning()) << "the holder ended before the batch had run";

    // The held file keeps its folders; everything else went.
    EXPECT_EQ(ListTree(product, true), (std::vector<std::wstring>{L"data\\", L"data\\节点列表.txt"}));
    EXPECT_FALSE(Exists(ProgramGroup()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kInstallPlaceKey));

    const std::string log = ReadFileBytes(DiagnosticLogPath());
    const std::string expected =
        Narrow(L"NtOpenFile failed for " + held + L": " + SystemReasonText(ERROR_SHARING_VIOLATION));
    EXPECT_NE(log.find(expected), std::string::npos)
        << "the uninstall log does not name the held file; its end:\n"
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    holder.Terminate();
}

// A shortcut the user put into the program group keeps the group, and the
// shortcut, while the product's own two go.
TEST_F(UninstallRemovalE2ETest, AUsersOwnShortcutInTheProgramGroupKeepsTheGroup) {
    const std::wstring installPath = Scratch() + L"\\Programs\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    CComScope com;
    const std::wstring userShortcut = ProgramGroup() + L"\\我的笔记.lnk";
    ASSERT_TRUE(SaveShellLink(L"C:\\windows\\notepad.exe", userShortcut));

    StartUninstaller(product + L"\\UnInstall.exe");
    SayGoodbye();
    if (HasFatalFailure()) return;
    ExpectRecordsRemoved();
    WaitForCleanup(product);

    EXPECT_EQ(ListTree(ProgramGroup(), true), std::vector<std::wstring>{L"我的笔记.lnk"});
    EXPECT_FALSE(Exists(product));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kInstallPlaceKey));
}

TEST_F(UninstallRemovalE2ETest, ACopyRunFromAForeignFolderDeletesNothingAndSaysSo) {
    const std::wstring installPath = Scratch() + L"\\Programs\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    // The uninstaller with its layout copied into a folder of the user's.
    const std::wstring downloads = Scratch() + L"\\Downloads";
    ASSERT_TRUE(::CreateDirectoryW(downloads.c_str(), nullptr));
    ASSERT_TRUE(CopyFolderTree(product + L"\\Install", downloads + L"\\Install"));
    for (const wchar_t* file : {L"UnInstall.exe", L"XCGUI.dll"}) {
        ASSERT_TRUE(::CopyFileW((product + L"\\" + file).c_str(), (downloads + L"\\" + file).c_str(), FALSE));
    }
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\holiday.jpg", "photo"));
    ASSERT_TRUE(::CreateDirectoryW((downloads + L"\\letters").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\letters\\to mum.txt", "hello"));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\Uninstall.bat", "@echo off\r\necho not the product's> nul\r\n"));
    const std::vector<std::wstring> userEntries = ListTree(downloads, true);
    const std::vector<std::wstring> installedEntries = ListTree(installPath, true);

    StartUninstaller(downloads + L"\\UnInstall.exe");
    GoToPageThree();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(Element(L"ID_BtnSayGoodbye"), false));
    const HWND box = FindMessageBox(m_uninstaller.ProcessId(), kRemovalRefusalCaption, 30000);
    ASSERT_NE(box, nullptr) << "no message box told the user";
    EXPECT_EQ(MessageBoxText(box), RemovalRefusalText(RemovalResult::NotProductFolder));
    ASSERT_TRUE(Click(::GetDlgItem(box, IDOK), false));
    DWORD code = 1;
    ASSERT_TRUE(WaitForUninstallerExit(30000, &code)) << "the window did not close after the message";
    EXPECT_EQ(code, static_cast<DWORD>(SetupExitCode::FatalError));

    // Nothing of the uninstaller can act any more: it and every process it
    // started have ended.
    EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kCleanupTimeoutMs)) << "a process of the uninstaller still runs";
    EXPECT_EQ(ListTree(downloads, true), userEntries);
    EXPECT_EQ(ReadFileBytes(downloads + L"\\holiday.jpg"), "photo");
    EXPECT_EQ(ReadFileBytes(downloads + L"\\letters\\to mum.txt"), "hello");
    EXPECT_TRUE(CleanupBatchesOf(m_uninstallerIds.back()).empty()) << "a clean-up batch was written";
    // The real installation is not this folder's: it stays whole.
    EXPECT_EQ(ListTree(installPath, true), installedEntries);
    ExpectInstalledRecords(installPath, product);
}

TEST_F(UninstallRemovalE2ETest, ALinkInTheProductFolderIsRemovedButNotWhatItPointsAt) {
    const std::wstring installPath = Scratch() + L"\\Programs\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    const std::wstring userFiles = Scratch() + L"\\My Documents";
    ASSERT_TRUE(::CreateDirectoryW(userFiles.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\thesis.doc", "chapter one"));
    ASSERT_TRUE(::CreateDirectoryW((userFiles + L"\\photos").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\photos\\cat.png", "cat"));
    const testsupport::LinkKind kind = testsupport::CreateFolderLink(product + L"\\Linked docs", userFiles);
    ASSERT_NE(kind, testsupport::LinkKind::None) << "no link could be made";
    // One link in the tree and one in a subfolder the removal descends into.
    ASSERT_NE(testsupport::CreateFolderLink(product + L"\\data\\backup", userFiles), testsupport::LinkKind::None);
    const std::vector<std::wstring> userEntries = ListTree(userFiles, true);
    ASSERT_EQ(userEntries.size(), 3u);

    StartUninstaller(product + L"\\UnInstall.exe");
    SayGoodbye();
    if (HasFatalFailure()) return;
    WaitForCleanup(product);

    EXPECT_EQ(ListTree(userFiles, true), userEntries) << testsupport::LinkKindName(kind);
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\thesis.doc"), "chapter one");
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\photos\\cat.png"), "cat");
    if (kind == testsupport::LinkKind::Junction) {
        EXPECT_EQ(ListTree(product, true), std::vector<std::wstring>{}) << "the links themselves go";
    } else {
        // Wine cannot remove a host link to a folder that holds files: the
        // links and the folder holding one stay, nothing else of the product.
        EXPECT_EQ(ListTree(product, true), (std::vector<std::wstring>{L"Linked docs\\", L"data\\", L"data\\backup\\"}));
    }
}

TEST_F(UninstallRemovalE2ETest, AUsersOwnOneBatInTheCurrentDirectoryIsLeftUntouched) {
    const std::wstring installPath = Scratch() + L"\\Programs\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    const std::wstring scripts = Scratch() + L"\\My scripts";
    ASSERT_TRUE(::CreateDirectoryW(scripts.c_str(), nullptr));
    const std::string userBatch = "@echo off\r\nrem the user's own backup script\r\nxcopy /s C:\\work D:\\backup\r\n";
    ASSERT_TRUE(WriteFileBytes(scripts + L"\\1.bat", userBatch));

    StartUninstaller(product + L"\\UnInstall.exe", scripts);
    SayGoodbye();
    if (HasFatalFailure()) return;
    WaitForCleanup(product);

    EXPECT_EQ(ReadFileBytes(scripts + L"\\1.bat"), userBatch);
    EXPECT_EQ(ListTree(scripts, true), std::vector<std::wstring>{L"1.bat"});
    EXPECT_EQ(ListTree(product, true), std::vector<std::wstring>{});
    ExpectRecordsRemoved();
}

TEST_F(UninstallRemovalE2ETest, WithoutAPlaceForTheCleanupBatchTheWindowStaysOpenOnPageThree) {
    const std::wstring installPath = Scratch() + L"\\Programs\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    // The Windows temp folder, where batches get a folder of their own, is
    // a file for the time being: no batch file can be made.
    CBlockedBatchRoot blocked;
    ASSERT_TRUE(blocked.Blocked()) << "the Windows temp folder could not be set aside";
    StartUninstaller(product + L"\\UnInstall.exe");
    if (HasFatalFailure()) return;

    GoToPageThree();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(Element(L"ID_BtnSayGoodbye"), false));
    // The removal itself ran; only the hand-over to the batch failed, so the
    // window stays for the user to close.
    // "InstallPlace" is the removal's last record.
    EXPECT_TRUE(WaitFor([&] { return !ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue); }, 30000,
                        100));
    EXPECT_FALSE(Exists(product + L"\\TavrinIP.exe"));
    ExpectRecordsRemoved();
    // The window has handled the removal's end (the "uninstalling" text goes
    // with it) and what that handling posted (a close would be among it).
    EXPECT_TRUE(WaitFor([&] { return !IsVisible(Element(L"ID_TextUninstalling")); }, 30000, 50))
        << "the removal's end was not shown";
    EXPECT_TRUE(PostedRoundTrip(Element(L"ID_CekChangeError"), kWindowTimeoutMs))
        << "the window closed as if the clean-up had been handed over";
    EXPECT_TRUE(m_uninstaller.IsRunning()) << "the window closed as if the clean-up had been handed over";
    EXPECT_TRUE(IsVisible(Element(L"ID_EleUninstallPage3")));
    EXPECT_TRUE(Exists(product + L"\\UnInstall.exe"));
    EXPECT_TRUE(CleanupBatchesOf(m_uninstaller.ProcessId()).empty());

    ASSERT_TRUE(Click(Element(L"ID_BtnClose"), false));
    DWORD code = 1;
    EXPECT_TRUE(WaitForUninstallerExit(30000, &code)) << "the window did not close";
}

// What a standard program of the user can drop where a search would look:
// a ping.bat, ping.exe and cmd.bat in the user's temp folder and in the
// uninstaller's current folder. None of them runs during a whole removal,
// the leftovers still go, and the product's own script runs in the product
// folder.
TEST_F(UninstallRemovalE2ETest, PlantedPingAndCmdInTempAndTheCurrentFolderNeverRun) {
    const std::wstring installPath = Scratch() + L"\\Programs\\TavrinIP";
    const std::wstring product = InstallProduct(installPath);
    ASSERT_FALSE(product.empty());
    const std::wstring userTemp = Scratch() + L"\\user temp";
    const std::wstring current = Scratch() + L"\\Downloads";
    const std::wstring record = Scratch() + L"\\planted-ran.txt";
    const std::string plantedBatch = "@echo %~f0>> \"" + Narrow(record) + "\"\r\n";
    for (const std::wstring& folder : {userTemp, current}) {
        ASSERT_TRUE(WriteFileBytes(folder + L"\\ping.bat", plantedBatch));
        ASSERT_TRUE(WriteFileBytes(folder + L"\\cmd.bat", plantedBatch));
        ASSERT_TRUE(
            ::CopyFileW(HelperPath(L"RecordCommandLine.exe").c_str(), (folder + L"\\ping.exe").c_str(), FALSE));
    }
    // Inherited by the uninstaller, its clean-up batch and whatever they start.
    CScopedEnvironment recordFile(L"TAVRIN_RECORD_FILE", record);
    CScopedEnvironment temp(L"TEMP", userTemp);
    CScopedEnvironment tmp(L"TMP", userTemp);

    StartUninstaller(product + L"\\UnInstall.exe", current);
    const DWORD uninstallerId = m_uninstaller.ProcessId();
    SayGoodbye();
    if (HasFatalFailure()) return;
    WaitForCleanup(product);
    // The batch's end: its folder is gone, and every process the uninstaller
    // started (the batch's interpreter last) has ended.
    EXPECT_TRUE(CleanupBatchesOf(uninstallerId).empty());
    EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kCleanupTimeoutMs)) << "a process of the uninstaller still runs";

    EXPECT_FALSE(Exists(record)) << "a planted program ran:\n" << ReadFileBytes(record);
    EXPECT_EQ(ListTree(product, true), std::vector<std::wstring>{});
    EXPECT_FALSE(Exists(product));
    ExpectRecordsRemoved();
    const std::string scriptLog = ReadFileBytes(userTemp + L"\\TavrinIP-uninstall-bat.log");
    EXPECT_NE(scriptLog.find("Uninstall.bat, current folder " + Narrow(product) + "."), std::string::npos)
        << "the product's script did not run in the product folder:\n"
        << scriptLog;
    for (const std::wstring& folder : {userTemp, current}) {
        EXPECT_EQ(ReadFileBytes(folder + L"\\ping.bat"), plantedBatch) << "the user's files stay";
    }
}

}  // namespace
