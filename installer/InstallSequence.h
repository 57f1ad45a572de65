// The install sequence run inside the progress step that shows 30%, as one
// transaction: check the package against its manifest while copying it into
// staging, stop the product and its update programs, put the files in place
// (the product's old files moved aside), register it, check the virtual
// adapter, make the four shortcuts, remember the install folder, commit.
// Every change is journalled before it is made (system/SetupJournal.h): a
// failure or a stop before the commit brings back the machine as it was, and
// so does the next start after a crash.
#pragma once

#include "installer/CopyTree.h"
#include "installer/PayloadManifest.h"
#include "system/SetupJournal.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How the sequence ended. Values never change; add new ones at the end.
enum class InstallStatus {
    Installed = 0,          // every file copied; registration, shortcuts and "InstallPlace" written
    InvalidPath = 1,        // the install folder was refused (InstallPath.h): nothing done
    CopyFailed = 2,         // the product tree could not be copied: nothing registered
    NoInstallerFolder = 3,  // the running program's own folder could not be determined
    Cancelled = 4,          // stopped on request before the commit: everything this run did is undone
    DamagedPackage = 5,     // the package does not match its manifest, or has none: nothing done
};

// How far a running sequence has come, for a watcher on another thread.
// Values never change; add new ones at the end.
enum class InstallStage {
    NotStarted = 0,
    Copying = 1,      // counting, then copying (CCopyControl has the figures)
    Registering = 2,  // marker, uninstall entry, adapter check
    Linking = 3,      // shortcuts and "InstallPlace"
    Finished = 4,     // the outcome is final
    Committed = 5,    // complete: only the transaction's leftovers are being cleared; a stop is too late
};

// Caption of the box that reports a failed install.
inline constexpr wchar_t kInstallFailureCaption[] = L"安装失败";

struct CInstallOutcome {
    InstallStatus status = InstallStatus::InvalidPath;
    std::wstring installPath;         // canonical install folder (what "InstallPlace" holds)
    std::wstring productFolder;       // installPath + "\Ventaro\"
    std::wstring productProgram;      // productFolder + "TavrinIP.exe"
    std::wstring uninstallerProgram;  // productFolder + "UnInstall.exe"
    CCopyResult copy;                 // details of the copy (failure: which file and why)
    CPayloadProblem problem;          // DamagedPackage: the file that did not match (empty: no manifest)
    std::vector<std::wstring> extraFiles;  // files of the package its manifest does not list: not installed
    bool rolledBack = false;          // changes were made and undone again
    LSTATUS registryError = ERROR_SUCCESS;  // first failure of the uninstall entry, if any
    std::wstring message;             // the text shown to the user when status != Installed

    bool productInstalled() const noexcept { return status == InstallStatus::Installed; }
};

// The outside world the sequence acts on. DefaultInstallActions() gives the
// real ones; tests replace single members.
struct CInstallActions {
    // KillProcessByName; false when the running programs could not be listed.
    std::function<bool(const std::wstring& imageName)> stopProcess;
    std::function<bool()> hasVirtualAdapter;                         // ListAdapters + HasTapAdapter
    std::function<void(int folderId, const std::wstring& target, const std::wstring& name)> createShortcut;
    std::function<void(const std::wstring& text, const std::wstring& caption)> showMessage;  // modal, no owner
};

CInstallActions DefaultInstallActions();

struct CInstallRequest {
    std::wstring typedInstallPath;  // full text of the install-folder edit (never cut)
    std::wstring installerFolder;   // folder holding the package's "Ventaro" (RunningProgramFolder())
    std::int64_t installTime = 0;   // the time of the install click
    // What the package must hold (the manifest built into Install.exe); none:
    // the package counts as damaged.
    std::shared_ptr<const CPayloadManifest> manifest;
    // Called before every journalled change: tests end the process there.
    JournalCheckpoint checkpoint;
    // Optional watcher of a sequence run on a worker: the copy's figures, a
    // stop request, and the stage reached. Owned by the caller, alive until
    // the sequence has returned.
    CCopyControl* copyControl = nullptr;
    std::atomic<InstallStage>* stage = nullptr;
};

// Runs the sequence: checks the folder (refusal: its message shown, nothing
// done) and that there is a manifest; opens the journal beside the product
// folder; copies the files of <installerFolder>\Ventaro that the manifest
// lists into staging, checking each (a damaged package: its message, nothing
// changed); adds "InstallTime.txt" with the click time; stops "TavrinIP.exe",
// "update2.exe" and "update.exe"; moves the files into <install path>\Ventaro
// (a failure, or a tree without "TavrinIP.exe": which file and why, then
// everything undone); writes the uninstall entry (failure box
// "注册表写入失败:%d", caption "UninstallString", the sequence goes on); asks
// for the virtual adapter (nothing is started either way); creates the four
// shortcuts; writes HKCU "Software\KRVX" "InstallPlace"; commits. Every step is
// logged (system/DiagnosticLog.h). A stop requested through `copyControl`
// before the commit ends the sequence as Cancelled with everything undone.
// Any thread (the windows run it on a worker); COM is initialised for the
// shortcuts when the caller has not done so.
CInstallOutcome RunInstallSequence(const CInstallRequest& request, const CInstallActions& actions) noexcept;

// The request the window makes: the edit's full text, the running installer's
// folder, the time of the install click and the manifest built into the
// running program (none when it carries none or a malformed one).
CInstallRequest MakeInstallRequest(const std::wstring& typedInstallPath, std::int64_t installTime);
