// The small size-limited drive R: of the hostile tests (a tmpfs that the
// ctest fixture mounts and maps into the prefix, see
// tests/hostile/full-drive.sh), and the files that fill it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace testsupport {

inline constexpr wchar_t kFullDrive[] = L"R:";

// Why the drive is not there (the fixture's state file,
// TAVRIN_FULL_DRIVE_STATE, says so), or empty when it is.
std::string FullDriveUnavailableReason();

// Bytes free for this user on the drive; 0 when it cannot be asked.
ULONGLONG FullDriveFreeBytes();

// Writes `bytes` bytes of `fill` to `path`, a block at a time; false when
// the drive refused some.
bool WriteFilledFile(const std::wstring& path, std::size_t bytes, char fill);

}  // namespace testsupport
