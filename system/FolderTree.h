// Making a folder with every missing parent, as a copy or a removal needs it.
#pragma once

#include <set>
#include <string>
#include <vector>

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
