// The removal sequence and its steps.
#include "uninstaller/ProductRemoval.h"

#include "system/ProcessControl.h"
#include "system/ShellShortcuts.h"
#include "system/SystemTool.h"
#include "system/UniqueHandle.h"
#include "uninstaller/DeleteTree.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>

namespace {

// KillProcessByName may stop one instance per call; a few calls catch the rest.
constexpr int kMaxStopRounds = 8;

std::wstring WithoutTrailingBackslashes(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// Starts the product's Uninstall.bat with System32's cmd.exe named in full.
// Left to CreateProcessW, a batch file's interpreter is found by a search,
// and a cmd.exe planted in the current folder would run elevated.
bool StartCleanupScriptInterpreter(const std::wstring& productFolder, HANDLE* process) {
    const std::wstring script = WithoutTrailingBackslashes(productFolder) + L"\\" + kProductCleanupScript;
    const DWORD attributes = ::GetFileAttributesW(script.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // The interpreter would start and report the missing script only to
        // its hidden console: the failure is told here, as the start's would be.
        std::printf("error code:%lu/n", static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
        std::fflush(stdout);
        return false;
    }
    CToolStart how;
    how.process = process;
    // /d: no AutoRun commands; the outer quotes are the interpreter's own (it
    // strips the first and the last), the inner ones keep the path whole.
    return StartSystemTool(L"cmd", L"/d /c \"\"" + script + L"\"\"", how) == 0;
}

}  // namespace

bool StopProductProcesses() noexcept {
    bool stopped = false;
    for (int round = 0; round < kMaxStopRounds && KillProcessByName(kProductProgramFile); ++round) stopped = true;
    return stopped;
}

bool StartProductCleanupScript(const std::wstring& productFolder) noexcept {
    try {
        return StartCleanupScriptInterpreter(productFolder, nullptr);
    } catch (...) {
        return false;
    }
}

bool RunProductCleanupScript(const std::wstring& productFolder, DWORD waitMs) noexcept {
    try {
        HANDLE started = nullptr;
        if (!StartCleanupScriptInterpreter(productFolder, &started)) return false;
        CUniqueHandle process(started);
        if (::WaitForSingleObject(process.get(), waitMs) == WAIT_TIMEOUT) {
            std::printf("Uninstall.bat still runs after %lu ms; the removal goes on\n", waitMs);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void StopProduct(const std::wstring& folder) noexcept {
    StopProductProcesses();
    if (ClassifyProductFolder(folder, RegisteredUninstallString()) == FolderOwnership::Product) {
        StartProductCleanupScript(folder);
    }
}

bool ShortcutPointsInto(const std::wstring& shortcutFile, const std::wstring& folder) noexcept {
    try {
        const DWORD attributes = ::GetFileAttributesW(shortcutFile.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        CComScope com;
        Microsoft::WRL::ComPtr<IShellLinkW> link;
        if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) {
            std::printf("CoCreateInstance(ShellLink) failed\n");
            return false;
        }
        Microsoft::WRL::ComPtr<IPersistFile> file;
        if (FAILED(link.As(&file)) || FAILED(file->Load(shortcutFile.c_str(), STGM_READ))) return false;
        // The item list holds the target in UTF-16; Wine keeps GetPath's copy
        // in the ANSI code page, where a Chinese folder name becomes "?".
        wchar_t target[MAX_PATH] = {};
        LPITEMIDLIST items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && items) {
            if (!::SHGetPathFromIDListW(items, target)) target[0] = L'\0';
            ::CoTaskMemFree(items);
        }
        if (target[0] == L'\0' &&
            (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) || target[0] == L'\0')) {
            return false;
        }
        return IsPathWithin(target, folder);
    } catch (...) {
        return false;
    }
}

std::vector<CProductShortcut> ShortcutsIntoFolder(const std::wstring& productFolder) noexcept {
    std::vector<CProductShortcut> found;
    try {
        for (const CProductShortcut& shortcut : kRemovedShortcuts) {
            std::wstring file;
            if (ResolveShortcutFile(shortcut.nFolderId, shortcut.pszName, file) &&
                ShortcutPointsInto(file, productFolder)) {
                found.push_back(shortcut);
            }
        }
    } catch (...) {
    }
    return found;
}

bool RemoveUninstallEntry(const std::wstring& productFolder, const CRemovalRecords& records) noexcept {
    try {
        const std::wstring registered = FolderOfUninstallString(
            RegisteredUninstallString(records.hMachineRoot, records.strUninstallKey));
        if (registered.empty() || !IsSamePath(registered, productFolder)) return false;
        const LSTATUS status = ::RegDeleteKeyW(records.hMachineRoot, records.strUninstallKey.c_str());
        if (status != ERROR_SUCCESS) {
            std::printf("RegDeleteKeyW failed for the uninstall entry: error %ld\n", static_cast<long>(status));
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool RemoveInstallPlace(const std::wstring& productFolder, const CRemovalRecords& records) noexcept {
    try {
        std::wstring installPlace;
        if (!ReadRegistryText(records.hUserRoot, records.strInstallPlaceKey, kInstallPlaceValue, installPlace)) {
            return false;
        }
        const std::wstring product = WithoutTrailingBackslashes(installPlace) + L"\\" + kProductSubfolderName;
        if (installPlace.empty() || !IsSamePath(product, productFolder)) return false;
        CUniqueRegKey key;
        if (::RegOpenKeyExW(records.hUserRoot, records.strInstallPlaceKey.c_str(), 0, KEY_SET_VALUE, key.put()) !=
            ERROR_SUCCESS) {
            return false;
        }
        const LSTATUS status = ::RegDeleteValueW(key.get(), kInstallPlaceValue);
        if (status != ERROR_SUCCESS) {
            std::printf("RegDeleteValueW failed for InstallPlace: error %ld\n", static_cast<long>(status));
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

FolderOwnership RemoveProduct(const std::wstring& folder, const CRemovalRecords& records) noexcept {
    const FolderOwnership ownership =
        ClassifyProductFolder(folder, RegisteredUninstallString(records.hMachineRoot, records.strUninstallKey));
    if (ownership != FolderOwnership::Product) return ownership;

    CComScope com;
    // Which shortcuts are the product's is read while their targets still exist.
    const std::vector<CProductShortcut> shortcuts = ShortcutsIntoFolder(folder);

    StopProductProcesses();
    RunProductCleanupScript(folder);
    DeleteTree(folder);
    for (const CProductShortcut& shortcut : shortcuts) DeleteShortcut(shortcut.nFolderId, shortcut.pszName);
    RemoveUninstallEntry(folder, records);
    RemoveInstallPlace(folder, records);
    return ownership;
}

RemovalResult UninstallProduct(const std::wstring& folder, int pingCount) noexcept {
    switch (RemoveProduct(folder)) {
        case FolderOwnership::Product:
            break;
        case FolderOwnership::Protected:
            return RemovalResult::ProtectedFolder;
        case FolderOwnership::Foreign:
        default:
            return RemovalResult::NotProductFolder;
    }
    return StartCleanupBatch(folder, pingCount) ? RemovalResult::Removed : RemovalResult::BatchNotWritten;
}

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
