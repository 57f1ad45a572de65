// Resolution of a shortcut's file from its shell folder id and name.
#include "system/ShellShortcuts.h"

#include "system/ShortcutLocation.h"
#include "system/UniqueHandle.h"

#include <shlobj.h>

namespace {

// Fills `folder` only on success. A path the shell gives back empty also counts as failure, and
// the item list is freed by its owner on every path.
bool ShellFolderPath(int folderId, std::wstring& folder) {
    CUniqueCoTaskMem<ITEMIDLIST> itemList;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, folderId, itemList.put()))) return false;
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListW(itemList.get(), path) || path[0] == L'\0') return false;
    folder = path;
    return true;
}

}  // namespace

// For example, "C:\App\run.exe" gives "C:\App\", keeping the backslash, and "run.exe" gives an
// empty folder.
std::wstring ShortcutWorkingFolder(const std::wstring& target) {
    const std::size_t lastSeparator = target.rfind(L'\\');
    if (lastSeparator == std::wstring::npos) return std::wstring();
    return target.substr(0, lastSeparator + 1);
}

// Builds the result in a local and moves it out only at the end, so `location` stays untouched on
// any failure; an allocation failure becomes false.
bool ResolveShortcutLocation(int folderId, const std::wstring& name, CShortcutLocation& location) noexcept {
    try {
        std::wstring folder;
        // Without the shell folder the path would start at the drive's root.
        if (!ShellFolderPath(folderId, folder)) return false;
        CShortcutLocation resolved;
        if (folderId == kFolderAppData) {
            resolved.m_strFile = folder + L"\\" + kTaskbarPinSubpath + L"\\" + name + L".lnk";
        } else if (folderId == kFolderCommonPrograms) {
            // Kept with its trailing backslash, so the file name is appended to it directly.
            resolved.m_strProgramGroup = folder + L"\\" + kProgramGroupName + L"\\";
            resolved.m_strFile = resolved.m_strProgramGroup + name + L".lnk";
        } else {
            resolved.m_strFile = folder + L"\\" + name + L".lnk";
        }
        // Checked on the finished path: 259 units pass, 260 are refused.
        if (resolved.m_strFile.size() > kMaxShortcutPathUnits) return false;
        location = std::move(resolved);
        return true;
    } catch (...) {
        return false;
    }
}

// The swap hands over the resolved path without copying it.
bool ResolveShortcutFile(int folderId, const std::wstring& name, std::wstring& shortcutFile) noexcept {
    CShortcutLocation location;
    if (!ResolveShortcutLocation(folderId, name, location)) return false;
    shortcutFile.swap(location.m_strFile);
    return true;
}
