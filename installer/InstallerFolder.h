// Where the running installer lies. Everything the installer reads from disk
// (layout files, the product tree) is found relative to this folder, in UTF-16
// all the way so that folders outside the ANSI code page work.
#pragma once

#include <string>

// The folder of the running program's file (GetModuleFileNameW of the main
// module, any length), without trailing backslash. Empty on failure.
std::wstring InstallerFolder() noexcept;

// The text before the last backslash of `path` (the whole text when it holds
// none). "C:\pkg\Install.exe" gives "C:\pkg".
std::wstring FolderOfPath(const std::wstring& path);
