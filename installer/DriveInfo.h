// The free-space figure and its label on the custom-install page. The window
// puts the two texts into "ID_TextLeave" and "ID_TextLocation".
#pragma once

#include <string>

// Whole gibibytes free for the calling user on `drive` (any directory text
// GetDiskFreeSpaceExW accepts, e.g. "D:"), followed by "G": 60,000,000,000
// bytes give "55G". A drive that cannot be queried (or an empty text) gives "0G".
std::wstring FreeSpaceText(const std::wstring& drive) noexcept;

struct CDriveInfoTexts {
    std::wstring freeSpace;  // FreeSpaceText of the path's drive
    std::wstring location;   // the drive letter followed by "盘可用空间："
};

// The two texts for an install path: the drive is the text before the first
// "\" (the whole text without one), the letter the drive's text before its
// first ":". "D:\Games" gives the free space of "D:" and "D盘可用空间："; "abc"
// queries "abc" (0G) and gives "abc盘可用空间：".
CDriveInfoTexts DriveInfoTexts(const std::wstring& path) noexcept;
