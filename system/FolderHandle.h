// Folders opened as themselves: an elevated program that acts on a folder a
// standard program could change decides through a handle on that very
// folder, never on a name that a link could be swapped in for meanwhile.
#pragma once

#include "system/UniqueHandle.h"

#include <string>

// The path of what `handle` is open on, as the file system names it
// (GetFinalPathNameByHandleW, normalised, DOS drive form, no "\\?\"). Empty
// when the system cannot tell it.
std::wstring FinalPathOfHandle(HANDLE handle) noexcept;

// Opens the folder at `path` itself with `access`
// (FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, shared for
// reading and writing but not for deletion, so that it cannot be renamed
// away while held) and keeps the handle only when, read through it, it is a
// folder, no reparse point, and its final path is `path`: the last check
// catches a junction on the way and Wine's host symbolic links, which Wine
// follows even with FILE_FLAG_OPEN_REPARSE_POINT. Invalid handle otherwise,
// GetLastError set (ERROR_CANT_ACCESS_FILE for a link, ERROR_DIRECTORY for
// a file).
CUniqueFileHandle OpenFolderItself(const std::wstring& path, DWORD access) noexcept;
