// Shell shortcuts read back for checks: what a .lnk holds, and where the
// shell folders are.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

struct CShortcutInfo {
    std::wstring target;
    std::wstring workingFolder;
    std::wstring arguments;
    WORD hotkey = 0;
};

// Loads a .lnk through IShellLinkW (initialising COM on the calling thread
// for the call); false when it cannot be loaded, `info` then untouched. The
// target comes from the link's item list: Wine keeps the other copy
// (GetPath) in the ANSI code page, which turns Chinese folders into "?".
bool ReadShortcut(const std::wstring& file, CShortcutInfo& info);

// The file-system path of a shell folder id (CSIDL), empty on failure.
std::wstring ShellFolder(int folderId);

}  // namespace testsupport
