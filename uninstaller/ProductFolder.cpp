// The registered uninstall command and the folders the removal must never
// empty.
#include "uninstaller/ProductFolder.h"

#include "system/PathText.h"
#include "system/ShellShortcuts.h"
#include "system/SystemTool.h"
#include "system/UniqueHandle.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace {

// KF_FLAG_DONT_VERIFY returns the path without checking that the folder exists. On failure the
// empty string comes back, and IsProtectedFolder skips empty entries.
std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
    // The path is handed out even on failure on some systems: owned either way.
    CUniqueCoTaskMem<wchar_t> path;
    if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, path.put())) || !path) return std::wstring();
    return path.get();
}

// Every folder whose loss would hurt the system or the user.
std::vector<std::wstring> SystemFolders() {
    // The list is rebuilt on each call to SystemFolders, so each check sees the locations the
    // system reports at that moment for the current user and for all users.
    static const int kShellFolders[] = {
        CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY,
        CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
        CSIDL_COMMON_APPDATA, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS,
        CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_MYMUSIC, CSIDL_MYPICTURES, CSIDL_MYVIDEO, CSIDL_COMMON_MUSIC,
        CSIDL_COMMON_PICTURES, CSIDL_COMMON_VIDEO, CSIDL_FAVORITES, CSIDL_FONTS, CSIDL_TEMPLATES,
        CSIDL_COMMON_TEMPLATES, CSIDL_INTERNET_CACHE, CSIDL_COOKIES, CSIDL_HISTORY, CSIDL_SENDTO, CSIDL_RECENT,
        CSIDL_NETHOOD, CSIDL_PRINTHOOD, CSIDL_ADMINTOOLS, CSIDL_COMMON_ADMINTOOLS, CSIDL_RESOURCES,
    };
    std::vector<std::wstring> folders;
    for (int csidl : kShellFolders) folders.push_back(ShellFolderPath(csidl));
    folders.push_back(KnownFolderPath(FOLDERID_Downloads));
    folders.push_back(KnownFolderPath(FOLDERID_Public));
    folders.push_back(KnownFolderPath(FOLDERID_UserProfiles));
    // The folder that holds every profile, also where the known-folder API has no name for it.
    folders.push_back(ParentOf(ShellFolderPath(CSIDL_PROFILE)));

    // Sized by the system: a long temp path must not drop out of the list.
    folders.push_back(TextOfGrowingBuffer([](wchar_t* buffer, DWORD size) {
        // The Windows folder also comes from CSIDL_WINDOWS above. A duplicate costs nothing,
        // because a match on any one entry already means protected.
        return static_cast<DWORD>(::GetWindowsDirectoryW(buffer, size));
    }));
    folders.push_back(SystemFolder());
    folders.push_back(TextOfGrowingBuffer([](wchar_t* buffer, DWORD size) {
        return static_cast<DWORD>(::GetSystemWow64DirectoryW(buffer, size));
    }));
    folders.push_back(TempFolderPath());
    return folders;
}

}  // namespace

std::wstring FolderOfUninstallString(const std::wstring& uninstallString) noexcept {
    try {
        std::wstring program = uninstallString;
        // Leading spaces and tabs are skipped. Text made only of blanks names no folder.
        const size_t start = program.find_first_not_of(L" \t");
        if (start == std::wstring::npos) return std::wstring();
        program.erase(0, start);
        // Example: "\"C:\\Prog\\Un.exe\" /x" becomes C:\Prog\Un.exe, and its folder is C:\Prog.
        // Unquoted text is searched whole, arguments included.
        if (program[0] == L'"') {
            const size_t close = program.find(L'"', 1);
            // When the closing quote is missing, everything after the opening quote is kept.
            program = program.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        }
        const size_t slash = program.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return std::wstring();
        // "C:\UnInstall.exe" names the drive root itself.
        return program.substr(0, slash == 2 && program[1] == L':' ? slash + 1 : slash);
    } catch (...) {
        return std::wstring();
    }
}

std::wstring RegisteredUninstallString(HKEY root, const std::wstring& key) noexcept {
    std::wstring value;
    ReadRegistryText(root, key, kUninstallStringValue, value);
    return value;
}

bool IsProtectedFolder(const std::wstring& folder) noexcept {
    try {
        const std::wstring normalized = NormalizedPath(folder);
        // A path that normalises to nothing is refused here too, as is any root.
        if (normalized.empty() || IsRootPath(normalized)) return true;
        for (const std::wstring& systemFolder : SystemFolders()) {
            // The system folder is tested for lying within the candidate. "C:\\Users" holds the
            // user's profile and is protected. A folder deep inside the profile holds none of the
            // listed folders, so this loop does not refuse it.
            if (!systemFolder.empty() && IsPathWithin(systemFolder, normalized)) return true;
        }
        return false;
    } catch (...) {
        // Any exception, out of memory included, counts as protected, so the removal is refused
        // rather than risked.
        return true;
    }
}

FolderOwnership ClassifyProductFolder(const std::wstring& folder,
                                      const std::wstring& registeredUninstallString) noexcept {
    try {
        // Protection is checked first, so even a system folder that holds the product's program is
        // refused.
        if (IsProtectedFolder(folder)) return FolderOwnership::Protected;
        const std::wstring program = NormalizedPath(folder) + L"\\" + kProductProgramName;
        const DWORD attributes = ::GetFileAttributesW(program.c_str());
        // Only a file counts. A folder that carries the program's name does not make the folder
        // the product's.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return FolderOwnership::Product;
        }
        const std::wstring registered = FolderOfUninstallString(registeredUninstallString);
        // This is the fallback when the program file is gone: the folder named by the registered
        // uninstall command is compared with `folder`.
        if (!registered.empty() && IsSamePath(registered, folder)) return FolderOwnership::Product;
        return FolderOwnership::Foreign;
    } catch (...) {
        // An exception gives Foreign, which also keeps the removal from touching anything.
        return FolderOwnership::Foreign;
    }
}
