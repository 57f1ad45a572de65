// The install sequence run inside the progress step that shows 30%: stop the
// update programs, copy the product tree, register it, check the virtual
// adapter, make the four shortcuts, remember the install folder. A failed copy
// stops it: nothing is registered or linked for a product that is not there.
#pragma once

#include "installer/CopyTree.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// How the sequence ended. Values never change; add new ones at the end.
enum class InstallStatus {
    Installed = 0,          // every file copied; registration, shortcuts and "InstallPlace" written
    InvalidPath = 1,        // the install folder was refused (InstallPath.h): nothing done
    CopyFailed = 2,         // the product tree could not be copied: nothing registered
    NoInstallerFolder = 3,  // the running program's own folder could not be determined
    Cancelled = 4,          // stopped on request during the copy: what the copy created is gone,
                            // nothing registered or linked
};

// How far a running sequence has come, for a watcher on another thread.
// Values never change; add new ones at the end.
enum class InstallStage {
    NotStarted = 0,
    Copying = 1,      // counting, then copying (CCopyControl has the figures)
    Registering = 2,  // marker, uninstall entry, adapter check
    Linking = 3,      // shortcuts and "InstallPlace"
    Finished = 4,     // the outcome is final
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
    LSTATUS registryError = ERROR_SUCCESS;  // first failure of the uninstall entry, if any
    std::wstring message;             // the text shown to the user when status != Installed

    bool productInstalled() const noexcept { return status == InstallStatus::Installed; }
};

// The outside world the sequence acts on. DefaultInstallActions() gives the
// real ones; tests replace single members.
struct CInstallActions {
    std::function<void(const std::wstring& imageName)> stopProcess;  // KillProcessByName
    std::function<bool()> hasVirtualAdapter;                         // ListAdapters + HasTapAdapter
    std::function<void(int folderId, const std::wstring& target, const std::wstring& name)> createShortcut;
    std::function<void(const std::wstring& text, const std::wstring& caption)> showMessage;  // modal, no owner
};

CInstallActions DefaultInstallActions();

struct CInstallRequest {
    std::wstring typedInstallPath;  // full text of the install-folder edit (never cut)
    std::wstring installerFolder;   // folder holding the package's "Ventaro" (RunningProgramFolder())
    std::int64_t installTime = 0;   // the install click (RecordedInstallTime())
    // Optional watcher of a sequence run on a worker: the copy's figures, a
    // stop request, and the stage reached. Owned by the caller, alive until
    // the sequence has returned.
    CCopyControl* copyControl = nullptr;
    std::atomic<InstallStage>* stage = nullptr;
};

// Runs the sequence: checks the folder (refusal: its message shown, nothing
// done); stops "update2.exe" and "update.exe"; copies <installerFolder>\Ventaro
// into <install path>\Ventaro; on a copy failure (or a tree without
// "TavrinIP.exe") shows which file failed and why and stops; writes
// "InstallTime.txt" with the click time into the product folder; writes the
// uninstall entry (failure box "注册表写入失败:%d", caption "UninstallString",
// the sequence goes on); asks for the virtual adapter (nothing is started
// either way); creates the four shortcuts; writes HKCU "Software\KRVX"
// "InstallPlace". Every step is logged (system/DiagnosticLog.h). A stop requested
// through `copyControl` before the marker is written ends the sequence as
// Cancelled after taking away what the copy created (UndoCopy). Any thread
// (the windows run it on a worker); COM is initialised for the shortcuts when
// the caller has not done so.
CInstallOutcome RunInstallSequence(const CInstallRequest& request, const CInstallActions& actions) noexcept;

// The request the window makes: the edit's full text, the running installer's
// folder and the time of the install click.
CInstallRequest MakeInstallRequest(const std::wstring& typedInstallPath, std::int64_t installTime);
