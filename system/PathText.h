// Paths as text: the running program's folder, the temp folder, full and
// long forms, and comparisons the way the file system compares names. Every
// result is sized by the system, never by a fixed buffer.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

// Text from a call that fills a buffer and, when the buffer is too small,
// answers the size it needs (GetFullPathNameW and its kin): no fixed buffer
// decides how long a path may be. Empty when the call fails.
template <typename Fill>
std::wstring TextOfGrowingBuffer(Fill fill) {
    std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.assign(static_cast<size_t>(length) + 1, L'\0');
    }
    return std::wstring();
}

// Folder of the running program (GetModuleFileNameW of the main module, any
// length), without a trailing backslash; empty when it cannot be read or the
// module path holds no backslash.
std::wstring RunningProgramFolder() noexcept;

// The user's temp folder without a trailing backslash (a drive root keeps
// its own: "C:\"); empty when the system cannot tell it.
std::wstring TempFolderPath() noexcept;

// True when `path` names an existing folder (a link to a folder included).
bool IsExistingFolder(const std::wstring& path) noexcept;

// True when `path` names an existing file (anything but a folder).
bool IsExistingFile(const std::wstring& path) noexcept;

// The text before the last backslash of `path`; empty when it holds none.
std::wstring ParentOf(const std::wstring& path);

// `path` without its trailing backslashes; a root keeps its own ("C:\\",
// see IsRootPath), so that it still names the root and not the drive's
// current folder.
std::wstring TrimSeparators(std::wstring path);

// The text after the last backslash of `path` (a file's or folder's own
// name); all of `path` when it holds none.
std::wstring FileNameOf(const std::wstring& path);

// "C:\" or "\\server\share" (of a normalised path): nothing above it can be named.
bool IsRootPath(const std::wstring& normalized);

// Absolute, backslash-separated, long-name form of `path` without a trailing
// backslash (a drive root keeps its own: "C:\"). Empty when the path cannot
// be made absolute. The path need not exist: short names are expanded in the
// part of it that does.
std::wstring NormalizedPath(const std::wstring& path) noexcept;

// The two texts name the same path as the file system compares names
// (ordinal, case-insensitive); no normalising.
bool SamePathText(const std::wstring& first, const std::wstring& second) noexcept;

// The key under which two names the file system takes for one are equal
// (upper case in the invariant locale, as the file system's own case table:
// the user's language must not change which names are one).
std::wstring FoldedPathText(const std::wstring& path);

// Both paths name the same place (normalised, case-insensitive).
bool IsSamePath(const std::wstring& first, const std::wstring& second) noexcept;

// `path` is `folder` itself or lies below it (normalised, case-insensitive).
bool IsPathWithin(const std::wstring& path, const std::wstring& folder) noexcept;
