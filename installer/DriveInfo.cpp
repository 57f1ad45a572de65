// Drive information of the custom-install page; see DriveInfo.h.
#include "installer/DriveInfo.h"

#include <windows.h>

#include <cstdio>

std::wstring FreeSpaceText(const std::wstring& drive) noexcept {
    try {
        int gibibytes = 0;
        ULARGE_INTEGER available{};
        // An empty text would make some systems report the current drive.
        if (!drive.empty() && ::GetDiskFreeSpaceExW(drive.c_str(), &available, nullptr, nullptr)) {
            // Single precision as in the figure the page has always shown:
            // the truncation of bytes / 2^30.
            const float scaled = static_cast<float>(available.QuadPart) / 1024.0f / 1024.0f / 1024.0f;
            gibibytes = static_cast<int>(scaled);
        }
        wchar_t text[16] = {};
        std::swprintf(text, 16, L"%dG", gibibytes);
        return text;
    } catch (...) {
        return std::wstring();
    }
}

CDriveInfoTexts DriveInfoTexts(const std::wstring& path) noexcept {
    try {
        const std::wstring drive = path.substr(0, path.find(L'\\'));
        const std::wstring letter = drive.substr(0, drive.find(L':'));
        return CDriveInfoTexts{FreeSpaceText(drive), letter + L"盘可用空间："};
    } catch (...) {
        return CDriveInfoTexts{};
    }
}
