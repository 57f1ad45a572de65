// The copy of one file into a name that does not exist yet: the installer's
// own read/write loop, which under Wine costs fewer server round trips per
// file than CopyFileW while doing what the install needs of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Copies `source` (with `attributes` and `lastWrite` as its folder listing
// gave them) to `target`, which is created and must not exist.
// The new file gets the source's bytes, attributes (read-only included, as
// CopyFileW passes them on) and last write time. `buffer` is the caller's
// scratch space, grown here as needed and kept for the next file.
// On failure returns false with GetLastError set and leaves nothing behind:
// a target that was there is untouched (ERROR_FILE_EXISTS), a target this
// call created is deleted again. Any thread; touches only the two files.
bool CopyToNewFile(const std::wstring& source, const std::wstring& target, DWORD attributes, const FILETIME& lastWrite,
                   std::vector<char>& buffer) noexcept;
