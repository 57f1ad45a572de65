// The product's shortcut files (.lnk) in the shell folders: the installer
// creates them, the uninstaller removes them, both find them by the same rules.
// The calling thread must have COM initialised (single-threaded apartment).
#pragma once

#include "system/ProductFacts.h"

#include <winsock2.h>
#include <windows.h>

#include <string>

// Longest shortcut or target path in UTF-16 units, without the terminator:
// longer ones are refused, never cut.
inline constexpr std::size_t kMaxShortcutPathUnits = MAX_PATH - 1;

// Ctrl+Shift+R: key code 0x52 with the modifier byte HOTKEYF_SHIFT | HOTKEYF_CONTROL.
inline constexpr WORD kShortcutHotkey = 0x0352;

// The taskbar pin folder below the user's application-data folder.
inline constexpr wchar_t kTaskbarPinSubpath[] =
    L"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar";

// The folder a shortcut starts its target in: the target up to and including
// its last backslash; empty when it has none.
std::wstring ShortcutWorkingFolder(const std::wstring& target);

// The path of the shell folder `folderId` (a CSIDL) as the shell names it;
// empty when the shell has no such folder or cannot give its path. Creates
// nothing.
std::wstring ShellFolderPath(int folderId) noexcept;

// Where the shortcut `name` of shell folder `folderId` lives:
//   26     <folder>\Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar\<name>.lnk
//   23     <folder>\TavrinIP\<name>.lnk
//   other  <folder>\<name>.lnk
// False (shortcutFile untouched) when the shell folder cannot be resolved or
// the path would exceed kMaxShortcutPathUnits. Creates nothing.
bool ResolveShortcutFile(int folderId, const std::wstring& name, std::wstring& shortcutFile) noexcept;

// Writes a shortcut to `target` with the target's folder as working folder
// and `hotkey` (0: none), into a new file renamed over `shortcutFile`, so
// that a link planted at that name is replaced, never written through. True
// when the file was saved; false when a shell-link step fails or a path is
// too long. COM must be initialised on the calling thread.
bool SaveShellLink(const std::wstring& target, const std::wstring& shortcutFile,
                   WORD hotkey = kShortcutHotkey) noexcept;

// Creates the shortcut `name` to `target` in shell folder `folderId` (rules as
// ResolveShortcutFile; the program group of folder 23 is created when missing,
// the taskbar pin folder of 26 is not) and tells the shell about the file and
// its folder. Failures are not reported: always returns 1.
int CreateShortcut(int folderId, const std::wstring& target, const std::wstring& name) noexcept;

// Moves the shortcut `name` of shell folder `folderId` to the Recycle Bin
// without any dialog and tells the shell about the file and its folder. A
// missing shortcut is no error; the program group is left in place. Always
// returns 1.
int DeleteShortcut(int folderId, const std::wstring& name) noexcept;
