// The removal behind "ID_BtnSayGoodbye": stop the product, run its own
// clean-up script, delete the product folder, its shortcuts and its registry
// records, then hand the leftovers to the clean-up batch. Nothing outside the
// product's own folder is deleted: run from anywhere else the removal refuses
// and says so. UI thread (COM is initialised here when the caller has not).
#pragma once

#include "system/ProductFacts.h"
#include "system/SetupSteps.h"
#include "system/UniqueHandle.h"

#include "uninstaller/CleanupBatch.h"
#include "uninstaller/ProductFolder.h"

#include <string>
#include <vector>

// Values never change: the window acts on them.
enum class RemovalResult {
    Removed = 0,           // removed; the clean-up batch runs: close the window
    NotProductFolder = 1,  // nothing done: tell the user (RemovalRefusalText), then close
    ProtectedFolder = 2,   // nothing done: tell the user (RemovalRefusalText), then close
    BatchNotWritten = 3,   // removed, but no batch file could be created: keep the window open
};

// Where the product's registry records live (the real ones by default; tests
// point them at scratch keys).
struct CRemovalRecords {
    HKEY hMachineRoot = HKEY_LOCAL_MACHINE;
    std::wstring strUninstallKey = kUninstallKeyPath;
    HKEY hUserRoot = HKEY_CURRENT_USER;
    std::wstring strInstallPlaceKey = kInstallPlaceKey;
};

// A product shortcut by shell folder id (CSIDL) and name, as the installer
// makes them.
struct CProductShortcut {
    int nFolderId;
    const wchar_t* pszName;
};

// The four shortcuts the removal deletes: desktop, Start menu, and the two in
// the program group. The taskbar pin shortcut stays (README: the shell keeps
// its own record of pinned buttons, which deleting the file does not undo).
inline constexpr CProductShortcut kRemovedShortcuts[] = {
    {kFolderDesktop, kProductShortcutName},
    {kFolderStartMenu, kProductShortcutName},
    {kFolderCommonPrograms, kProductShortcutName},
    {kFolderCommonPrograms, kUninstallerShortcutName}};

// Terminates every running "TavrinIP.exe" (exact image name) and waits
// briefly for them to end. True when at least one was terminated.
bool StopProductProcesses() noexcept;

// Starts `productFolder`\Uninstall.bat in a hidden console with System32's
// cmd.exe (StartSystemTool) and the script's quoted full path, in the
// product folder as its current folder, without waiting. True when it was started; false, with nothing started, when no
// script file is there.
bool StartProductCleanupScript(const std::wstring& productFolder) noexcept;

// How long the removal lets the product's clean-up script run before it
// empties the folder the script lives in.
inline constexpr DWORD kCleanupScriptWaitMs = 20000;

// Starts `productFolder`\Uninstall.bat like StartProductCleanupScript, then
// waits until it has ended, at most `waitMs`: the script must find its own
// file and the product's files still in place (started and left alone, it is
// deleted before the interpreter has opened it). True when it was started; a
// script still running after `waitMs` is left running.
bool RunProductCleanupScript(const std::wstring& productFolder, DWORD waitMs = kCleanupScriptWaitMs) noexcept;

// "ID_BtnClose" on page 3 and the first step of the removal: stops the
// product; when `folder` is the product's folder (ClassifyProductFolder) also
// starts its "Uninstall.bat" (a script in any other folder is not the
// product's and is never run).
void StopProduct(const std::wstring& folder) noexcept;

// True when the shortcut file's target lies within `folder`.
bool ShortcutPointsInto(const std::wstring& shortcutFile, const std::wstring& folder) noexcept;

// The entries of kRemovedShortcuts whose files exist and point into
// `productFolder`; only these may be deleted.
std::vector<CProductShortcut> ShortcutsIntoFolder(const std::wstring& productFolder) noexcept;

// Deletes the uninstall entry key when its "UninstallString" names a program
// in `productFolder`. True when the key was deleted.
bool RemoveUninstallEntry(const std::wstring& productFolder, const CRemovalRecords& records = {}) noexcept;

// Deletes the "InstallPlace" value when it names the install folder that
// holds `productFolder` (value + "\Ventaro"). True when it was deleted.
bool RemoveInstallPlace(const std::wstring& productFolder, const CRemovalRecords& records = {}) noexcept;

// The all-users Start-menu folder "TavrinIP" that holds the program group's
// shortcuts; empty when the shell folder cannot be resolved.
std::wstring ProgramGroupFolder() noexcept;

// Removes `group` when it is an empty plain folder; a folder that still holds
// anything (a shortcut of the user's) or a link is kept, and the log says
// why. True when it was removed.
bool RemoveEmptyProgramGroup(const std::wstring& group) noexcept;

// Removes the key that held "InstallPlace" ("Software\KRVX") when it holds no
// value and no subkey any more; otherwise keeps it and logs why. True when it
// was removed.
bool RemoveEmptyProductKey(const CRemovalRecords& records = {}) noexcept;

// The removal proper, when `folder` is the product's: stop the product, run
// its clean-up script to its end (RunProductCleanupScript), DeleteTree,
// the shortcuts that point into the folder and then the program group when
// it is empty, the uninstall entry and "InstallPlace" when they name it, and
// then their key when it is empty. Every step is logged (DiagnosticLog.h). Returns the folder's ownership; for
// anything but FolderOwnership::Product nothing at all is done.
// `beforeStep` (tests) is called with each step's name before it runs.
FolderOwnership RemoveProduct(const std::wstring& folder, const CRemovalRecords& records = {},
                              const StepObserver& beforeStep = nullptr) noexcept;

// The whole "ID_BtnSayGoodbye" action but the window's own part: RemoveProduct,
// then the clean-up batch for what is left (StartCleanupBatch).
RemovalResult UninstallProduct(const std::wstring& folder, int pingCount = kDefaultPingCount) noexcept;

// The removal worker's last act (PostMessageW to its window; never sent to
// another process). wParam: its RemovalResult.
inline constexpr UINT kMsgRemovalFinished = WM_APP + 3;

// Starts UninstallProduct(`folder`) on a worker with its own COM, which posts
// kMsgRemovalFinished (wParam: the RemovalResult) to `window` as its last act.
// Returns the worker's handle; invalid, after a log line, when no thread
// could start.
CUniqueHandle StartRemovalWorker(HWND window, const std::wstring& folder) noexcept;

// Message box text for NotProductFolder and ProtectedFolder; null otherwise.
const wchar_t* RemovalRefusalText(RemovalResult result) noexcept;

// Caption of that message box.
inline constexpr wchar_t kRemovalRefusalCaption[] = L"卸载程序";
