// Files the elevated programs write outside the product folder (the install
// log in the user's temp folder, the install-time marker in the package): the user owns that folder, and a link
// planted at the file's name would turn our write into a write anywhere, as
// administrator. Such a file is opened so that a link at its path is refused.
#pragma once

#include "system/UniqueHandle.h"

#include <string>

// Outcome of the link-refusing opens below. Values never change.
enum class SafeFileStatus {
    Opened = 0,
    LinkRefused = 1,     // a symbolic link, junction or other reparse point is at the path
    HardLinkRefused = 2, // the file has another name somewhere (a hard link)
    NotAFile = 3,        // a folder or a device is at the path
    OpenFailed = 4,      // CreateFileW or GetFileInformationByHandle failed; see the error
};

// Opens `path` for appending, creating an empty file (CREATE_NEW) when
// nothing is there; a name that can neither be opened nor created, such as a
// link whose target is missing, is refused as a link and nothing is created
// where it points. Whatever is at the path is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT),
// never followed, and then looked at through the handle: only a plain file
// with a single name, whose final path (GetFinalPathNameByHandleW) is the
// path asked for, is kept. The last check also catches a junction on the way
// and Wine's host symbolic links, which Wine reports as plain files and
// follows even with FILE_FLAG_OPEN_REPARSE_POINT. Shared for reading and writing. On any other
// result `file` is left untouched and `error` holds the system's error code
// (ERROR_CANT_ACCESS_FILE for a refusal). Any thread may call it.
SafeFileStatus OpenForAppendRefusingLinks(const std::wstring& path, CUniqueFileHandle& file,
                                          DWORD& error) noexcept;

// The same checks as OpenForAppendRefusingLinks, for a file whose content is
// replaced: the handle may write anywhere in the file, and a file kept after
// the checks is emptied through it (the position is its start). A refused
// file keeps every byte.
SafeFileStatus OpenForRewriteRefusingLinks(const std::wstring& path, CUniqueFileHandle& file,
                                           DWORD& error) noexcept;

// A short English text for diagnostics, such as "a link is at the path".
const wchar_t* SafeFileStatusText(SafeFileStatus status) noexcept;
