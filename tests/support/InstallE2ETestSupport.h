// Fixture of the installer's end-to-end tests: a copy of the real package in
// a scratch folder, the stand-in service as proxy, the real Install.exe
// driven through its window, and read-back of everything an install leaves
// (files, registry, shortcuts, the product's launch record), all removed again
// in TearDown.
#pragma once

#include "tests/support/Automation.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StandinSession.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/StoredUrlScope.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace installe2e {

inline constexpr wchar_t kInstallerTitle[] = L"安装程序";
inline constexpr DWORD kWindowTimeoutMs = 30000;
inline constexpr DWORD kStateTimeoutMs = 10000;
// 101 ticks of 60 ms plus the install sequence, with room for a slow machine.
inline constexpr DWORD kInstallTimeoutMs = 120000;

// API hosts of the stand-in scenario: both answer the probes with JSON.
inline constexpr char kApiHost1[] = "api1.tavrinip.example";
inline constexpr char kApiHost2[] = "api2.tavrinip.example";

using testsupport::Narrow;

// An install report: "client/client_log" at the end of the path. The report
// sent before any service address was chosen has no base address in front
// of "api/client/client_log", so libcurl takes "api" for the host.
bool IsReport(const CRecordedRequest& record);

// A message box of process `processId` with caption `caption`.
struct CMessageBox {
    HWND window = nullptr;
    std::wstring text;  // its message (MessageBoxText)
};
// Waits for the box; window null on timeout.
CMessageBox WaitForMessageBox(DWORD processId, const std::wstring& caption, DWORD timeoutMs);
// Presses its OK button and waits until it is gone.
bool AnswerMessageBox(const CMessageBox& box);

// One reading of the percentage while the progress page runs.
struct CPercentReading {
    bool productPresentBefore = false;  // the product program existed before the read was sent
    bool productPresentAfter = false;   // ... and after the answer came
    bool productCompleteAfter = false;  // above the copy's share: every package file was in
                                        // place after the first such answer came
    std::wstring text;
    ULONGLONG sentMs = 0;
    ULONGLONG answeredMs = 0;
};

// Everything the install of one package left, for the checks.
struct CExpectedInstall {
    std::wstring sourceFolder;   // the package's "Ventaro"
    std::wstring installPath;    // what the user chose (InstallPlace)
    std::wstring productFolder;  // installPath + "\Ventaro\"
    std::int64_t clickedNoEarlier = 0;
    std::int64_t clickedNoLater = 0;
};

// The folders of an install of the package copy `package` into
// `installPath`; the click times are the test's to fill in.
CExpectedInstall ExpectedInstall(const std::wstring& package, const std::wstring& installPath);

class InstallE2ETest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the built package to scratch\`relativeFolder` and returns the
    // copy's folder (holding Install.exe).
    std::wstring MakePackage(const std::wstring& relativeFolder);
    // A folder below the scratch folder that is not created yet.
    std::wstring ScratchPath(const std::wstring& relative) const;
    // Removes an install folder the test made, in TearDown.
    void ForgetLater(const std::wstring& folder) { m_cleanupFolders.push_back(folder); }
    // Prepares the default install folder (no product folder in it) and
    // returns it; what the test adds is removed in TearDown.
    std::wstring UseDefaultFolder();
    // The uninstall entry, "InstallPlace" and the four shortcuts, deleted.
    void RemoveInstallRecords();

    // Starts `package`\Install.exe and waits for its window. A package other than the build's gets
    // the manifest of its product tree as it is now built in first, unless
    // m_bKeepPackageManifest (a test of a damaged package).
    void StartInstaller(const std::wstring& package);
    bool m_bKeepPackageManifest = false;
    void EmbedManifestOfTestPackage(const std::wstring& package);
    // Starts package\Install.exe with `arguments` (the switches), without
    // waiting for anything.
    void LaunchInstaller(const std::wstring& package, const std::wstring& arguments);
    HWND Element(const wchar_t* id);
    // Ticks the agreement and opens page 2.
    void OpenCustomPage();
    // Ticks the agreement and clicks the one-click install button.
    void ClickQuickInstall();
    // On page 2: types the folder and clicks the install button.
    void InstallInto(const std::wstring& folder);
    // On page 2: InstallInto(install.installPath) with the click's time kept
    // in `install`, then the percentage read until the start button shows,
    // which must follow the copy (ExpectProgressFollowedTheCopy).
    void InstallIntoAndWatch(CExpectedInstall& install);
    // Reads the percentage until the start button shows; returns the readings.
    std::vector<CPercentReading> WatchProgress(const std::wstring& productProgram,
                                               const std::wstring& sourceFolder);

    // Checks of a completed install. fresh: the product folder holds exactly
    // the package's files; keptOemFiles: files expected to differ from the
    // package (relative names).
    void ExpectTreeInstalled(const CExpectedInstall& install, bool fresh,
                             const std::vector<std::wstring>& keptOemFiles = {});
    void ExpectRegistered(const CExpectedInstall& install);
    // The four shortcuts: targets, working folders, hotkeys (the desktop one
    // has none after the start button rewrote it).
    void ExpectShortcuts(const CExpectedInstall& install, bool afterLaunch);
    void ExpectNothingRegistered();
    // Shortcuts on the desktop whose target is `target`.
    int DesktopLinksTo(const std::wstring& target);

    // The launch log of the stand-in product, one entry per start.
    std::vector<std::vector<std::wstring>> LaunchRecords() const;
    // The reports of the session (IsReport), in arrival order.
    std::vector<CRecordedRequest> ClientLogs();
    // `count` reports, each "client_num=<MAC>&type=1" with a valid signature.
    static void ExpectReports(const std::vector<CRecordedRequest>& logs, size_t count);

    // The MAC text the installer's reports carry (as the programs read it).
    static std::string MacText();
    static std::int64_t Now();

    testsupport::CScratchFolder m_scratch{L"tavrin install e2e"};
    std::unique_ptr<CStandinSession> m_session;
    CStoredUrlScope m_storedUrl;
    automation::CStartedProgram m_installer;
    std::wstring m_installerProgram;
    HWND m_window = nullptr;
    std::wstring m_launchLog;
    std::vector<std::wstring> m_cleanupFolders;
    std::wstring m_desktop;
    std::wstring m_programGroup;
    std::wstring m_taskbarFolder;
    bool m_bCreatedTaskbarFolder = false;
};

// The readings of one progress page: the count never runs ahead of the work
// and never goes back; above the copy's share (kCopySharePercent) every file
// is in place, and the page ends at 100% with every file in place;
// freshFolder: the product folder did not exist before, so while the product
// program is still missing the count stays within the copy's share.
void ExpectProgressFollowedTheCopy(const std::vector<CPercentReading>& readings, bool freshFolder = true);

// The four shortcut files of the install sequence.
struct CShortcutFiles {
    std::wstring desktop;
    std::wstring startMenu;
    std::wstring uninstaller;
    std::wstring taskbar;
};
CShortcutFiles ShortcutFiles();

}  // namespace installe2e
