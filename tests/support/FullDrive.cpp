// The size-limited drive of the hostile tests; see FullDrive.h.
#include "tests/support/FullDrive.h"

#include "system/UniqueHandle.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace testsupport {

// Reads only the first line of the fixture's state file, and a line that starts with "ready" means
// the drive is there. A missing or empty file gives the generic "did not run" reason. Any other
// first line is returned as the reason itself.
std::string FullDriveUnavailableReason() {
    const char* state = std::getenv("TAVRIN_FULL_DRIVE_STATE");
    if (state == nullptr) return "TAVRIN_FULL_DRIVE_STATE is not set";
    std::ifstream file(state);
    std::string status;
    std::getline(file, status);
    if (status.rfind("ready", 0) == 0) return std::string();
    return status.empty() ? "the full-drive fixture did not run" : status;
}

ULONGLONG FullDriveFreeBytes() {
    ULARGE_INTEGER available{};
    // GetDiskFreeSpaceExW wants a folder, so the root "R:\" is asked. The first out value is the
    // space free to this caller, which may be less than the drive's total free space.
    if (!::GetDiskFreeSpaceExW((std::wstring(kFullDrive) + L"\\").c_str(), &available, nullptr, nullptr)) return 0;
    return available.QuadPart;
}

bool WriteFilledFile(const std::wstring& path, std::size_t bytes, char fill) {
    CUniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // Writes in 64 KiB blocks. For example, 150000 bytes go out as 65536, 65536 and 18928. A write
    // that takes fewer bytes than asked counts as a refusal, so a full drive gives false rather
    // than a partial success.
    const std::string block(64 * 1024, fill);
    while (bytes > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes, block.size()));
        DWORD written = 0;
        if (!::WriteFile(file.get(), block.data(), chunk, &written, nullptr) || written != chunk) return false;
        bytes -= chunk;
    }
    return true;
}

}  // namespace testsupport
