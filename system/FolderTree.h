// Making a folder with every missing parent, as a copy or a removal needs it.
#pragma once

#include <string>
#include <vector>

// Creates `folder` and every missing parent. True when it exists as a folder
// afterwards; on failure GetLastError holds the cause. The folders it made
// are appended to `created` (parents first) when given.
bool CreateFolderTree(const std::wstring& folder, std::vector<std::wstring>* created = nullptr) noexcept;
