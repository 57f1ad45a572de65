// Where the product lives and whether the folder the uninstaller runs from may
// be emptied: the removal touches nothing that is not the product's own.
#pragma once

#include "system/PathText.h"
#include "system/ProductFacts.h"
#include "system/RegistryText.h"

#include <winsock2.h>
#include <windows.h>

#include <string>

// Values never change: the window and the tests compare them.
enum class FolderOwnership {
    Product = 0,    // holds TavrinIP.exe, or is the folder the registered UninstallString names
    Foreign = 1,    // anything else (a copy on a download folder, ...)
    Protected = 2,  // a drive root or a system or user shell folder (or one of their parents)
};

// The folder an uninstall command names: the program path (quotes and any
// arguments after a quoted path dropped) up to its last backslash. Empty when
// the text names no folder.
std::wstring FolderOfUninstallString(const std::wstring& uninstallString) noexcept;

// The registered uninstall command (HKEY_LOCAL_MACHINE uninstall entry,
// "UninstallString"); empty when there is none.
std::wstring RegisteredUninstallString(HKEY root = HKEY_LOCAL_MACHINE,
                                       const std::wstring& key = kUninstallKeyPath) noexcept;

// True for a drive or share root, and for any folder that is, or contains,
// one of the system's own folders: Windows, System32, Program Files, the
// profiles folder, the user's profile, desktop, documents, downloads,
// application data, Start menu, temp folder and their all-users counterparts.
// A path that cannot be normalised counts as protected.
bool IsProtectedFolder(const std::wstring& folder) noexcept;

// Whether `folder` may be emptied by the removal. Protected wins over
// everything; then a folder holding "TavrinIP.exe" or named by
// `registeredUninstallString` is the product's; anything else is foreign.
FolderOwnership ClassifyProductFolder(const std::wstring& folder,
                                      const std::wstring& registeredUninstallString) noexcept;
