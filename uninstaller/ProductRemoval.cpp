// The removal sequence and its steps.
#include "uninstaller/ProductRemoval.h"

#include "system/DiagnosticLog.h"
#include "system/ProcessList.h"
#include "system/ShellShortcuts.h"
#include "system/ProductLayout.h"
#include "system/SystemTool.h"
#include "system/UniqueHandle.h"
#include "system/WorkerThread.h"
#include "system/SetupSteps.h"
#include "system/DeleteTree.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

namespace {

// KillProcessByName stops every instance it finds, but a product may start
// again (a watchdog, a second launch) while it waits: a few more rounds catch
// those, and a round that finds none ends the loop.
constexpr int kMaxStopRounds = 8;

// Starts the product's Uninstall.bat with System32's cmd.exe named in full.
// Left to CreateProcessW, a batch file's interpreter is found by a search,
// and a cmd.exe planted in the current folder would run elevated.
bool StartCleanupScriptInterpreter(const std::wstring& productFolder, HANDLE* process) {
    // Trailing separators are trimmed so the script path gets exactly one backslash between the
    // folder and the script name.
    const std::wstring folder = TrimSeparators(productFolder);
    const std::wstring script = folder + L"\\" + kProductCleanupScript;
    const DWORD attributes = ::GetFileAttributesW(script.c_str());
    // A folder carrying the script's name counts as missing, just like no entry at all.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // The interpreter would start and report the missing script only to
        // its hidden console: the failure is told here, as the start's would be.
        LogDiagnostic(L"error code:" + std::to_wstring(ERROR_FILE_NOT_FOUND) + L"/n");
        AppendToDiagnosticLog(L"Could not start " + script + L": " + SystemReasonText(ERROR_FILE_NOT_FOUND));
        return false;
    }
    // With `process` null the interpreter is only started. Otherwise the caller receives its
    // handle and must close it.
    CToolStart how;
    how.process = process;
    // The script may rely on the files beside it, and the product folder is
    // one only Administrators can write; the uninstaller's own current
    // folder is whatever its starter chose.
    how.workingFolder = folder.c_str();
    // /d: no AutoRun commands.
    const bool started = StartSystemTool(L"cmd", L"/d /c " + QuoteForCmd(L"\"" + script + L"\""), how) == 0;
    AppendToDiagnosticLog((started ? L"Started " : L"Could not start ") + script);
    return started;
}

}  // namespace

bool StopProductProcesses() noexcept {
    // Each round that kills at least one instance counts once. Example: if the product restarts
    // once, rounds 1 and 2 return true and round 3 finds none, so `stopped` is 2. The cap ends the
    // loop after 8 rounds.
    int stopped = 0;
    while (stopped < kMaxStopRounds && KillProcessByName(kProductProgramName)) ++stopped;
    if (stopped > 0) {
        AppendToDiagnosticLog(L"Stopped " + std::to_wstring(stopped) + L" running " + kProductProgramName);
    } else {
        AppendToDiagnosticLog(std::wstring(kProductProgramName) + L" was not running");
    }
    return stopped > 0;
}

bool StartProductCleanupScript(const std::wstring& productFolder) noexcept {
    try {
        // The null handle means the script is started and left to run, and no one waits for it.
        return StartCleanupScriptInterpreter(productFolder, nullptr);
    } catch (...) {
        return false;
    }
}

bool RunProductCleanupScript(const std::wstring& productFolder, DWORD waitMs) noexcept {
    try {
        HANDLE started = nullptr;
        // From the next line the handle belongs to CUniqueHandle, which closes it on every path
        // out.
        if (!StartCleanupScriptInterpreter(productFolder, &started)) return false;
        CUniqueHandle process(started);
        // After a timeout the script keeps running, but the removal goes on. Once the script has
        // started the result is true, whatever its exit code.
        if (::WaitForSingleObject(process.get(), waitMs) == WAIT_TIMEOUT) {
            LogDiagnostic(std::wstring(kProductCleanupScript) + L" still runs after " + std::to_wstring(waitMs) +
                          L" ms; the removal goes on\n");
        } else {
            DWORD exitCode = 0;
            ::GetExitCodeProcess(process.get(), &exitCode);
            AppendToDiagnosticLog(std::wstring(kProductCleanupScript) + L" ended with exit code " +
                                  std::to_wstring(exitCode));
        }
        return true;
    } catch (...) {
        return false;
    }
}

void StopProduct(const std::wstring& folder) noexcept {
    StopProductProcesses();
    // Processes are stopped whatever the folder is. The clean-up script runs only from a folder
    // classified as the product's.
    if (ClassifyProductFolder(folder, RegisteredUninstallString()) == FolderOwnership::Product) {
        StartProductCleanupScript(folder);
    }
}

namespace {

// The target of the shortcut file; false when it cannot be read.
bool ReadShortcutTarget(const std::wstring& shortcutFile, std::wstring& targetPath) {
    const DWORD attributes = ::GetFileAttributesW(shortcutFile.c_str());
    // A missing file or a folder is refused before COM is started.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // COM stays usable on this thread while the shortcut is read.
    CComScope com;
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    const HRESULT created =
        ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    if (FAILED(created)) {
        LogDiagnostic(L"CoCreateInstance(ShellLink) failed: " + SystemReasonText(static_cast<DWORD>(created)) +
                      L"\n");
        return false;
    }
    Microsoft::WRL::ComPtr<IPersistFile> file;
    if (FAILED(link.As(&file)) || FAILED(file->Load(shortcutFile.c_str(), STGM_READ))) return false;
    // The item list holds the target in UTF-16; Wine keeps GetPath's copy
    // in the ANSI code page, where a Chinese folder name becomes "?".
    wchar_t target[MAX_PATH] = {};
    CUniqueCoTaskMem<ITEMIDLIST> items;
    // The item list is tried first. GetPath's raw path is used only when that gives no text.
    if (SUCCEEDED(link->GetIDList(items.put())) && items) {
        if (!::SHGetPathFromIDListW(items.get(), target)) target[0] = L'\0';
    }
    if (target[0] == L'\0' &&
        (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) || target[0] == L'\0')) {
        return false;
    }
    targetPath = target;
    return true;
}

}  // namespace

bool ShortcutPointsInto(const std::wstring& shortcutFile, const std::wstring& folder) noexcept {
    try {
        std::wstring target;
        // An unreadable shortcut gives false without comparing any path.
        return ReadShortcutTarget(shortcutFile, target) && IsPathWithin(target, folder);
    } catch (...) {
        return false;
    }
}

std::vector<CProductShortcut> ShortcutsIntoFolder(const std::wstring& productFolder) noexcept {
    std::vector<CProductShortcut> found;
    try {
        // Each listed shortcut is kept for removal only if its file exists and its target lies
        // within the product folder. An unreadable one is left alone and logged.
        for (const CProductShortcut& shortcut : kRemovedShortcuts) {
            std::wstring file;
            if (!ResolveShortcutFile(shortcut.nFolderId, shortcut.pszName, file)) continue;
            // A shortcut file that does not exist is skipped without a log line.
            if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // nothing to remove
            std::wstring target;
            if (!ReadShortcutTarget(file, target)) {
                AppendToDiagnosticLog(L"Kept the shortcut " + file + L": its target cannot be read");
            } else if (!IsPathWithin(target, productFolder)) {
                AppendToDiagnosticLog(L"Kept the shortcut " + file + L": it points to " + target +
                                      L", outside the product folder");
            } else {
                found.push_back(shortcut);
            }
        }
    } catch (...) {
    }
    // After an exception the shortcuts found up to that point are still returned.
    return found;
}

bool RemoveUninstallEntry(const std::wstring& productFolder, const CRemovalRecords& records) noexcept {
    try {
        // The entry's command is reduced to its folder with the same rules ClassifyProductFolder
        // uses.
        const std::wstring registered = FolderOfUninstallString(
            RegisteredUninstallString(records.hMachineRoot, records.strUninstallKey));
        if (registered.empty()) {
            AppendToDiagnosticLog(L"No uninstall entry names a program: none removed");
            return false;
        }
        // An entry naming another folder is left in place, so an install elsewhere keeps its
        // uninstall entry.
        if (!IsSamePath(registered, productFolder)) {
            AppendToDiagnosticLog(L"Kept the uninstall entry: it names " + registered + L", not this product folder");
            return false;
        }
        // RegDeleteKeyW removes only a key without subkeys.
        const LSTATUS status = ::RegDeleteKeyW(records.hMachineRoot, records.strUninstallKey.c_str());
        if (status != ERROR_SUCCESS) {
            LogApiFailure(L"RegDeleteKeyW", L"the uninstall entry", static_cast<DWORD>(status));
            return false;
        }
        AppendToDiagnosticLog(L"Removed the uninstall entry " + records.strUninstallKey);
        return true;
    } catch (...) {
        return false;
    }
}

bool RemoveInstallPlace(const std::wstring& productFolder, const CRemovalRecords& records) noexcept {
    try {
        std::wstring installPlace;
        if (!ReadRegistryText(records.hUserRoot, records.strInstallPlaceKey, kInstallPlaceValue, installPlace)) {
            AppendToDiagnosticLog(L"No InstallPlace is recorded: none removed");
            return false;
        }
        // The recorded place is compared through ProductFolderOf, not as stored.
        const std::wstring product = ProductFolderOf(TrimSeparators(installPlace));
        if (installPlace.empty() || !IsSamePath(product, productFolder)) {
            AppendToDiagnosticLog(L"Kept InstallPlace: it names " + installPlace + L", not this product's folder");
            return false;
        }
        // KEY_SET_VALUE is the access RegDeleteValueW needs.
        CUniqueRegKey key;
        if (::RegOpenKeyExW(records.hUserRoot, records.strInstallPlaceKey.c_str(), 0, KEY_SET_VALUE, key.put()) !=
            ERROR_SUCCESS) {
            return false;
        }
        const LSTATUS status = ::RegDeleteValueW(key.get(), kInstallPlaceValue);
        if (status != ERROR_SUCCESS) {
            LogApiFailure(L"RegDeleteValueW", kInstallPlaceValue, static_cast<DWORD>(status));
            return false;
        }
        AppendToDiagnosticLog(L"Removed InstallPlace (" + installPlace + L")");
        return true;
    } catch (...) {
        return false;
    }
}

std::wstring ProgramGroupFolder() noexcept {
    try {
        std::wstring shortcut;
        if (!ResolveShortcutFile(kFolderCommonPrograms, kProgramGroupName, shortcut)) return std::wstring();
        // The group is the shortcut path without its last part. With no backslash, find_last_of
        // gives npos and the whole text is returned.
        return shortcut.substr(0, shortcut.find_last_of(L'\\'));
    } catch (...) {
        return std::wstring();
    }
}

bool RemoveEmptyProgramGroup(const std::wstring& group) noexcept {
    try {
        if (group.empty()) return false;
        const DWORD attributes = ::GetFileAttributesW(group.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        // A link is refused, so the removal never acts on a reparse point here.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            AppendToDiagnosticLog(L"Kept the program group " + group + L": it is not a plain folder");
            return false;
        }
        // RemoveDirectoryW refuses a folder that holds anything: a shortcut
        // the user put there keeps the group, and nothing of it is touched.
        if (!::RemoveDirectoryW(group.c_str())) {
            const DWORD error = ::GetLastError();
            AppendToDiagnosticLog(L"Kept the program group " + group + L": " + SystemReasonText(error));
            return false;
        }
        ::SHChangeNotify(SHCNE_RMDIR | SHCNE_INTERRUPT, SHCNF_PATHW | SHCNF_FLUSH, group.c_str(), nullptr);
        AppendToDiagnosticLog(L"Removed the empty program group " + group);
        return true;
    } catch (...) {
        return false;
    }
}

bool RemoveEmptyProductKey(const CRemovalRecords& records) noexcept {
    try {
        CUniqueRegKey key;
        if (::RegOpenKeyExW(records.hUserRoot, records.strInstallPlaceKey.c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
            ERROR_SUCCESS) {
            return false;
        }
        DWORD subkeys = 0;
        DWORD values = 0;
        const LSTATUS queried = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                                   &values, nullptr, nullptr, nullptr, nullptr);
        // The key is closed before the delete, so this process holds no handle on it.
        key.reset();
        if (queried != ERROR_SUCCESS) {
            AppendToDiagnosticLog(L"Kept " + records.strInstallPlaceKey + L": RegQueryInfoKeyW failed: " +
                                  SystemReasonText(static_cast<DWORD>(queried)));
            return false;
        }
        // Example: if InstallPlace went earlier but another value remains, the key is kept and
        // both counts are logged.
        if (subkeys != 0 || values != 0) {
            AppendToDiagnosticLog(L"Kept " + records.strInstallPlaceKey + L": it still holds " +
                                  std::to_wstring(values) + L" values and " + std::to_wstring(subkeys) + L" subkeys");
            return false;
        }
        // RegDeleteKeyW refuses a key with subkeys, so one made meanwhile survives.
        const LSTATUS deleted = ::RegDeleteKeyW(records.hUserRoot, records.strInstallPlaceKey.c_str());
        if (deleted != ERROR_SUCCESS) {
            AppendToDiagnosticLog(L"Kept " + records.strInstallPlaceKey + L": RegDeleteKeyW failed: " +
                                  SystemReasonText(static_cast<DWORD>(deleted)));
            return false;
        }
        AppendToDiagnosticLog(L"Removed the empty key " + records.strInstallPlaceKey);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

void RemoveShortcutLogged(const CProductShortcut& shortcut) {
    // DeleteShortcut's result is not used. Whether the file still exists afterwards decides the
    // log line.
    DeleteShortcut(shortcut.nFolderId, shortcut.pszName);
    std::wstring file;
    if (!ResolveShortcutFile(shortcut.nFolderId, shortcut.pszName, file)) return;
    if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        AppendToDiagnosticLog(L"Removed the shortcut " + file);
    } else {
        AppendToDiagnosticLog(L"Could not remove the shortcut " + file);
    }
}

}  // namespace

FolderOwnership RemoveProduct(const std::wstring& folder, const CRemovalRecords& records,
                              const StepObserver& beforeStep) noexcept {
    // Classification comes first. Only a Product folder reaches any step below.
    const FolderOwnership ownership =
        ClassifyProductFolder(folder, RegisteredUninstallString(records.hMachineRoot, records.strUninstallKey));
    if (ownership != FolderOwnership::Product) {
        AppendToDiagnosticLog(L"Nothing removed: " + std::wstring(folder) +
                              (ownership == FolderOwnership::Protected ? L" is a system folder or a drive's root"
                                                                       : L" is not the product's folder"));
        return ownership;
    }
    AppendToDiagnosticLog(L"Removing the product from " + folder);

    // ShortcutsIntoFolder reads the shortcuts through COM on this thread.
    CComScope com;
    // Which shortcuts are the product's is read while their targets still exist.
    const std::vector<CProductShortcut> shortcuts = ShortcutsIntoFolder(folder);

    // Forward only, each step best effort: a removal that is killed half-way
    // leaves the uninstall entry, removed last, so that it still starts the
    // uninstaller and a second removal finishes the job.
    const std::vector<CSetupStep> steps = {
        {L"stop the product", StepPolicy::BestEffort, [] { StopProductProcesses(); return true; }},
        {L"run the product's clean-up script", StepPolicy::BestEffort,
         [&folder] { RunProductCleanupScript(folder); return true; }},
        {L"delete the product folder", StepPolicy::BestEffort, [&folder] { return DeleteTree(folder); }},
        {L"delete the shortcuts", StepPolicy::BestEffort,
         [&shortcuts] {
             for (const CProductShortcut& shortcut : shortcuts) {
                 try {
                     RemoveShortcutLogged(shortcut);
                 } catch (...) {
                     // Out of memory for the log line: the shortcut went or stayed all the same.
                 }
             }
             // The step reports success even when some shortcuts stayed. Each one is logged on its
             // own.
             return true;
         }},
        {L"delete the empty program group", StepPolicy::BestEffort,
         [] { return RemoveEmptyProgramGroup(ProgramGroupFolder()); }},
        {L"delete InstallPlace", StepPolicy::BestEffort,
         [&folder, &records] {
             // The value is removed first so the key can be empty for RemoveEmptyProductKey. Both
             // calls always run, and the step succeeds only when both did.
             const bool placeRemoved = RemoveInstallPlace(folder, records);
             return RemoveEmptyProductKey(records) && placeRemoved;
         }},
        {L"delete the uninstall entry", StepPolicy::BestEffort,
         [&folder, &records] { return RemoveUninstallEntry(folder, records); }},
    };
    // The steps' outcomes are not reflected in the return value, which is only the ownership found
    // above.
    RunSetupSteps(steps, nullptr, beforeStep);
    return ownership;
}

RemovalResult UninstallProduct(const std::wstring& folder, int pingCount) noexcept {
    // Called with only the folder, RemoveProduct uses its default records and observer.
    switch (RemoveProduct(folder)) {
        case FolderOwnership::Product:
            break;
        case FolderOwnership::Protected:
            return RemovalResult::ProtectedFolder;
        case FolderOwnership::Foreign:
        default:
            return RemovalResult::NotProductFolder;
    }
    // Only a product folder reaches the batch. pingCount is passed on unchanged.
    return StartCleanupBatch(folder, pingCount) ? RemovalResult::Removed : RemovalResult::BatchNotWritten;
}

// Text comes back only for the two refusals. Removed and BatchNotWritten give null.
const wchar_t* RemovalRefusalText(RemovalResult result) noexcept {
    switch (result) {
        case RemovalResult::NotProductFolder:
            return L"卸载程序不在TavrinIP的安装文件夹中运行，没有删除任何文件。请从安装文件夹运行UnInstall.exe。";
        case RemovalResult::ProtectedFolder:
            return L"卸载程序位于系统文件夹或磁盘根目录中，为保护您的文件，没有删除任何文件。";
        default:
            return nullptr;
    }
}

CUniqueHandle StartRemovalWorker(HWND window, const std::wstring& folder) noexcept {
    CUniqueHandle worker;
    try {
        // The window and the folder are captured by value, so the thread keeps its own copy of the
        // path after this call returns.
        worker = StartWorkerThread([window, folder] {
            // Shell links and the Recycle Bin want COM on this thread.
            CComScope com;
            const RemovalResult result = UninstallProduct(folder);
            ::PostMessageW(window, kMsgRemovalFinished, static_cast<WPARAM>(result), 0);
        });
    } catch (...) {
    }
    // An exception while starting also leaves `worker` empty and ends in this log line.
    if (!worker) {
        LogDiagnostic(L"UnInstall: CreateThread failed for the removal: " + SystemReasonText(::GetLastError()) +
                      L"\n");
    }
    return worker;
}
