// Mirrors the product tree of the package into the product folder, file by
// file, and tells exactly which file failed and why when one cannot be copied.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Files whose installed copy is the customer's: never overwritten once there.
inline constexpr const wchar_t* kOemFileNames[] = {L"nordecka.ini", L"oem_file_name.ini"};

struct CCopyResult {
    bool ok = false;
    std::wstring failedPath;   // the file or folder that failed: the target file of a failed copy,
                               // the folder that could not be created or read
    std::wstring failedSource; // the source file of a failed copy (empty otherwise)
    std::wstring failedApi;    // e.g. "CopyFileW", "FindFirstFileW", "CreateDirectoryW"
    DWORD error = ERROR_SUCCESS;
    std::wstring reason;       // system message text of `error` (FormatMessageW)
    std::uint64_t bytes = 0;   // size of every file of the tree now in place (copied or kept)
    unsigned filesCopied = 0;
    unsigned filesKept = 0;    // OEM files left as they were
};

// Copies everything below `source` into `target` (the two folders themselves
// correspond: source\a\b.txt goes to target\a\b.txt), creating `target` and
// its missing parents. Entries whose names begin with "." are skipped, files
// and folders alike. Existing files are replaced (a read-only attribute is
// cleared first) except the OEM files, which are kept when they exist. Files
// of the target that the source lacks stay. Stops at the first failure: a
// missing or unreadable source, a target inside the source tree (failedApi
// "CopyTree", ERROR_INVALID_PARAMETER), a folder that cannot be created, a file that
// cannot be copied (locked, denied, disk full); the result names it. Writes
// the per-file diagnostics to the install log. UI thread or any other; no state.
CCopyResult CopyTree(const std::wstring& source, const std::wstring& target) noexcept;

// The system's text for a Win32 error code (FormatMessageW, line breaks
// removed), or "error <code>" when the system has none.
std::wstring SystemMessageText(DWORD error);

// Creates `folder` and every missing parent. True when it exists as a folder
// afterwards; on failure GetLastError holds the cause.
bool CreateFolderTree(const std::wstring& folder) noexcept;
