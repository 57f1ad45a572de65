// Where a shortcut goes, with the program group folder it needs (if any).
// Internal to system/.
#pragma once

#include <string>

struct CShortcutLocation {
    std::wstring m_strFile;          // the .lnk file
    std::wstring m_strProgramGroup;  // folder 23 only: "<programs>\TavrinIP\"
};

// As ResolveShortcutFile, also giving the program group folder.
bool ResolveShortcutLocation(int folderId, const std::wstring& name, CShortcutLocation& location) noexcept;
