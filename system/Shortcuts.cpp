// Creating and deleting the product's shortcuts, with the shell notified.
#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/ShellShortcuts.h"
#include "system/ShortcutLocation.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace {

// Tells the shell about the file, then about the folder that holds it.
void NotifyShell(LONG fileEvent, const std::wstring& file) noexcept {
    ::SHChangeNotify(fileEvent | SHCNE_INTERRUPT, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
    const std::size_t lastSeparator = file.rfind(L'\\');
    if (lastSeparator == std::wstring::npos) return;
    try {
        const std::wstring folder = file.substr(0, lastSeparator);
        ::SHChangeNotify(SHCNE_UPDATEDIR | SHCNE_INTERRUPT, SHCNF_PATHW | SHCNF_FLUSH, folder.c_str(),
                         nullptr);
    } catch (...) {
        // Out of memory: the shell refreshes the folder on its own later.
    }
}

}  // namespace

int CreateShortcut(int folderId, const std::wstring& target, const std::wstring& name) noexcept {
    if (target.size() > kMaxShortcutPathUnits) return 1;
    CShortcutLocation location;
    if (!ResolveShortcutLocation(folderId, name, location)) return 1;
    if (!location.m_strProgramGroup.empty() && !IsExistingFolder(location.m_strProgramGroup)) {
        // A group that cannot be made shows up as the link's failure below.
        if (::CreateDirectoryW(location.m_strProgramGroup.c_str(), nullptr)) {
            ::OutputDebugStringW(L"success");
        }
    }
    // The taskbar pin folder is the shell's: when it is missing, so is the pin.
    if (!SaveShellLink(target, location.m_strFile)) {
        // Not an install failure: the product runs without its shortcut. The
        // log says which one is missing; the shell has nothing to hear.
        AppendToDiagnosticLog(L"The shortcut " + location.m_strFile + L" could not be saved");
        return 1;
    }
    NotifyShell(SHCNE_CREATE, location.m_strFile);
    return 1;
}

int DeleteShortcut(int folderId, const std::wstring& name) noexcept {
    CShortcutLocation location;
    if (!ResolveShortcutLocation(folderId, name, location)) return 1;
    // The shell reports a missing source in an error box even with
    // FOF_NOCONFIRMATION: a shortcut that is not there is simply not deleted.
    if (::GetFileAttributesW(location.m_strFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
        try {
            // SHFileOperationW takes a list of paths ended by an empty one.
            std::vector<wchar_t> source(location.m_strFile.begin(), location.m_strFile.end());
            source.insert(source.end(), 2, L'\0');
            SHFILEOPSTRUCTW operation{};
            operation.hwnd = nullptr;
            operation.wFunc = FO_DELETE;
            operation.pFrom = source.data();
            operation.pTo = nullptr;
            operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;  // to the Recycle Bin
            operation.lpszProgressTitle = nullptr;
            ::SHFileOperationW(&operation);
        } catch (...) {
            // Out of memory: the shortcut stays.
        }
    }
    NotifyShell(SHCNE_DELETE, location.m_strFile);
    return 1;
}
