// Resolution of a shortcut's file from its shell folder id and name.
#include "system/ShellShortcuts.h"

#include "system/PathText.h"
#include "system/ShortcutLocation.h"

#include <shlobj.h>

std::wstring ShellFolderPath(int folderId) noexcept {
    try {
        // Not verified: a folder that does not exist yet still has its name
        // (the removal's list of folders it must never empty wants that).
        // The call's contract fixes the buffer at MAX_PATH.
        wchar_t path[MAX_PATH] = {};
        if (FAILED(::SHGetFolderPathW(nullptr, folderId | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
            return std::wstring();
        return path;
    } catch (...) {
        return std::wstring();
    }
}

std::wstring ShortcutWorkingFolder(const std::wstring& target) {
    const std::size_t lastSeparator = target.rfind(L'\\');
    if (lastSeparator == std::wstring::npos) return std::wstring();
    return target.substr(0, lastSeparator + 1);
}

bool ResolveShortcutLocation(int folderId, const std::wstring& name, CShortcutLocation& location) noexcept {
    try {
        // Without the shell folder the path would start at the drive's root;
        // a shell folder that is not there takes no shortcut either.
        const std::wstring folder = ShellFolderPath(folderId);
        if (folder.empty() || !IsExistingFolder(folder)) return false;
        CShortcutLocation resolved;
        if (folderId == kFolderAppData) {
            resolved.m_strFile = folder + L"\\" + kTaskbarPinSubpath + L"\\" + name + L".lnk";
        } else if (folderId == kFolderCommonPrograms) {
            resolved.m_strProgramGroup = folder + L"\\" + kProgramGroupName + L"\\";
            resolved.m_strFile = resolved.m_strProgramGroup + name + L".lnk";
        } else {
            resolved.m_strFile = folder + L"\\" + name + L".lnk";
        }
        if (resolved.m_strFile.size() > kMaxShortcutPathUnits) return false;
        location = std::move(resolved);
        return true;
    } catch (...) {
        return false;
    }
}

bool ResolveShortcutFile(int folderId, const std::wstring& name, std::wstring& shortcutFile) noexcept {
    CShortcutLocation location;
    if (!ResolveShortcutLocation(folderId, name, location)) return false;
    shortcutFile.swap(location.m_strFile);
    return true;
}
