// Location of the running installer; see InstallerFolder.h.
#include "installer/InstallerFolder.h"

#include <windows.h>

#include <vector>

std::wstring FolderOfPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}

std::wstring InstallerFolder() noexcept {
    try {
        // GetModuleFileNameW cuts at the buffer size without failing, so grow
        // until the name fits with room to spare.
        std::vector<wchar_t> buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::wstring();
            if (length < buffer.size() - 1) return FolderOfPath(std::wstring(buffer.data(), length));
            if (buffer.size() >= 32768) return std::wstring();
            buffer.assign(buffer.size() * 2, L'\0');
        }
    } catch (...) {
        return std::wstring();
    }
}
