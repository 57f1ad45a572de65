// Folder trees as the copy, the removal and the clean-up batch walk them:
// one listing of a folder's entries, and the making of a folder with every
// missing parent.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Which entries a listing leaves out. Values never change.
enum class ListingSkip {
    DotAndDotDot = 0,  // only "." and "..": the removal must see every entry
    DotNames = 1,      // every name that starts with "." (.git, .cache, .config): the package's are never installed
};

struct CFolderEntry {
    std::wstring name;
    DWORD attributes = 0;
    std::uint64_t size = 0;
    FILETIME lastWrite{};
    DWORD reparseTag = 0;  // the link's kind when `attributes` holds FILE_ATTRIBUTE_REPARSE_POINT
};

struct CFolderListing {
    std::vector<CFolderEntry> entries;  // in the order the file system lists them
    const wchar_t* failedApi = nullptr;  // the call that failed; null when the folder was listed whole
    DWORD error = ERROR_SUCCESS;
    bool ok() const noexcept { return failedApi == nullptr; }
};

// The entries of the folder open on `folder` (FILE_LIST_DIRECTORY), read
// through that handle, without those `skip` leaves out. On a failure the
// listing holds what was read before it. Throws std::bad_alloc only.
CFolderListing ListFolderOf(HANDLE folder, ListingSkip skip);

// The same for the folder at `path`, opened for listing (a link on the way is
// followed, as a search by name follows it). Throws std::bad_alloc only.
CFolderListing ListFolder(const std::wstring& path, ListingSkip skip);

// Creates the one folder `folder`, whose parent exists. True when it is a
// folder afterwards, made now (`made` set) or there already; on failure
// GetLastError holds the cause (ERROR_ALREADY_EXISTS for a file in the way).
// Nothing is looked up first: under Wine a lookup of a name that is not
// there yet reads the whole parent folder.
bool CreateFolder(const std::wstring& folder, bool& made) noexcept;

// Creates `folder` and every missing parent. True when it exists as a folder
// afterwards; on failure GetLastError holds the cause. The folders it made
// are appended to `created` (parents first) when given.
bool CreateFolderTree(const std::wstring& folder, std::vector<std::wstring>* created = nullptr) noexcept;

// Creates below `root` the folders that `relativePath` names before its last
// part (a file's folders), each at most once for the caller: `made` holds the
// folded relative folders made or met already. False, with GetLastError set
// and `failedFolder` naming the relative folder, when one cannot be made.
bool CreateParentFoldersBelow(const std::wstring& root, const std::wstring& relativePath,
                              std::set<std::wstring>& made, std::wstring& failedFolder) noexcept;
