// Path comparison, the registered uninstall command and the folders the
// removal must never empty.
#include "uninstaller/ProductFolder.h"

#include "system/UniqueHandle.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <vector>

namespace {

bool EqualIgnoringCase(const wchar_t* first, int firstLength, const wchar_t* second, int secondLength) noexcept {
    return ::CompareStringOrdinal(first, firstLength, second, secondLength, TRUE) == CSTR_EQUAL;
}

// "C:\" or "\\server\share": nothing above it can be named.
bool IsRootPath(const std::wstring& normalized) {
    if (normalized.size() == 3 && normalized[1] == L':' && normalized[2] == L'\\') return true;
    if (normalized.size() > 2 && normalized[0] == L'\\' && normalized[1] == L'\\') {
        // \\server\share (maybe \\?\C:\): a root when at most one separator follows the server.
        const size_t server = normalized.find(L'\\', 2);
        if (server == std::wstring::npos) return true;
        const size_t share = normalized.find(L'\\', server + 1);
        return share == std::wstring::npos;
    }
    return false;
}

std::wstring ShellFolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return std::wstring();
    }
    return path;
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) result = path;
    ::CoTaskMemFree(path);
    return result;
}

std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return std::wstring();
    return path.substr(0, slash);
}

// Every folder whose loss would hurt the system or the user.
std::vector<std::wstring> SystemFolders() {
    static const int kShellFolders[] = {
        CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY,
        CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
        CSIDL_COMMON_APPDATA, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS,
        CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_MYMUSIC, CSIDL_MYPICTURES, CSIDL_MYVIDEO, CSIDL_COMMON_MUSIC,
        CSIDL_COMMON_PICTURES, CSIDL_COMMON_VIDEO, CSIDL_FAVORITES, CSIDL_FONTS, CSIDL_TEMPLATES,
        CSIDL_COMMON_TEMPLATES, CSIDL_INTERNET_CACHE, CSIDL_COOKIES, CSIDL_HISTORY, CSIDL_SENDTO, CSIDL_RECENT,
        CSIDL_NETHOOD, CSIDL_PRINTHOOD, CSIDL_ADMINTOOLS, CSIDL_COMMON_ADMINTOOLS, CSIDL_RESOURCES,
    };
    std::vector<std::wstring> folders;
    for (int csidl : kShellFolders) folders.push_back(ShellFolderPath(csidl));
    folders.push_back(KnownFolderPath(FOLDERID_Downloads));
    folders.push_back(KnownFolderPath(FOLDERID_Public));
    folders.push_back(KnownFolderPath(FOLDERID_UserProfiles));
    // The folder that holds every profile, also where the known-folder API has no name for it.
    folders.push_back(ParentOf(ShellFolderPath(CSIDL_PROFILE)));

    wchar_t buffer[MAX_PATH + 1] = {};
    UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) folders.emplace_back(buffer, length);
    length = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) folders.emplace_back(buffer, length);
    length = ::GetSystemWow64DirectoryW(buffer, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) folders.emplace_back(buffer, length);
    const DWORD tempLength = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (tempLength > 0 && tempLength <= MAX_PATH) folders.emplace_back(buffer, tempLength);
    return folders;
}

}  // namespace

std::wstring RunningProgramFolder() noexcept {
    try {
        std::vector<wchar_t> buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::wstring();
            if (length < buffer.size()) {
                const std::wstring path(buffer.data(), length);
                const size_t slash = path.find_last_of(L'\\');
                return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
            }
            if (buffer.size() >= 32768) return std::wstring();
            buffer.assign(buffer.size() * 2, L'\0');
        }
    } catch (...) {
        return std::wstring();
    }
}

std::wstring NormalizedPath(const std::wstring& path) noexcept {
    try {
        if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::wstring();
        std::wstring slashed = path;
        for (wchar_t& c : slashed) {
            if (c == L'/') c = L'\\';
        }
        DWORD size = ::GetFullPathNameW(slashed.c_str(), 0, nullptr, nullptr);
        if (size == 0) return std::wstring();
        std::vector<wchar_t> full(size + 1, L'\0');
        DWORD length = ::GetFullPathNameW(slashed.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0 || length >= full.size()) return std::wstring();
        std::wstring result(full.data(), length);

        // Short (8.3) names of existing folders become long ones, so that
        // "C:\PROGRA~1\..." and "C:\Program Files\..." compare equal.
        size = ::GetLongPathNameW(result.c_str(), nullptr, 0);
        if (size > 0) {
            std::vector<wchar_t> longer(size + 1, L'\0');
            length = ::GetLongPathNameW(result.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
            if (length > 0 && length < longer.size()) result.assign(longer.data(), length);
        }
        while (result.size() > 1 && result.back() == L'\\' && !IsRootPath(result)) result.pop_back();
        return result;
    } catch (...) {
        return std::wstring();
    }
}

bool IsSamePath(const std::wstring& first, const std::wstring& second) noexcept {
    const std::wstring a = NormalizedPath(first);
    const std::wstring b = NormalizedPath(second);
    if (a.empty() || b.empty()) return false;
    return EqualIgnoringCase(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()));
}

bool IsPathWithin(const std::wstring& path, const std::wstring& folder) noexcept {
    const std::wstring inner = NormalizedPath(path);
    const std::wstring outer = NormalizedPath(folder);
    if (inner.empty() || outer.empty() || inner.size() < outer.size()) return false;
    if (!EqualIgnoringCase(inner.c_str(), static_cast<int>(outer.size()), outer.c_str(),
                           static_cast<int>(outer.size()))) {
        return false;
    }
    if (inner.size() == outer.size()) return true;
    // "C:\Pro" must not contain "C:\Program Files": the next character separates.
    return outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

std::wstring FolderOfUninstallString(const std::wstring& uninstallString) noexcept {
    try {
        std::wstring program = uninstallString;
        const size_t start = program.find_first_not_of(L" \t");
        if (start == std::wstring::npos) return std::wstring();
        program.erase(0, start);
        if (program[0] == L'"') {
            const size_t close = program.find(L'"', 1);
            program = program.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        }
        const size_t slash = program.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return std::wstring();
        // "C:\UnInstall.exe" names the drive root itself.
        return program.substr(0, slash == 2 && program[1] == L':' ? slash + 1 : slash);
    } catch (...) {
        return std::wstring();
    }
}

bool ReadRegistryText(HKEY root, const std::wstring& subkey, const std::wstring& name,
                      std::wstring& value) noexcept {
    try {
        CUniqueRegKey key;
        if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
        DWORD type = 0;
        DWORD bytes = 0;
        if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
            return false;
        }
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > 65536) return false;
        // Two spare units: the system may write a terminator at the end of
        // the data even when the size offered leaves no room for it.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
        DWORD size = bytes;
        if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &size) != ERROR_SUCCESS) {
            return false;
        }
        // Up to the first NUL, never past the buffer.
        value.assign(buffer.data(), ::wcsnlen(buffer.data(), buffer.size()));
        return true;
    } catch (...) {
        return false;
    }
}

std::wstring RegisteredUninstallString(HKEY root, const std::wstring& key) noexcept {
    std::wstring value;
    ReadRegistryText(root, key, kUninstallStringValue, value);
    return value;
}

bool IsProtectedFolder(const std::wstring& folder) noexcept {
    try {
        const std::wstring normalized = NormalizedPath(folder);
        if (normalized.empty() || IsRootPath(normalized)) return true;
        for (const std::wstring& systemFolder : SystemFolders()) {
            if (!systemFolder.empty() && IsPathWithin(systemFolder, normalized)) return true;
        }
        return false;
    } catch (...) {
        return true;
    }
}

FolderOwnership ClassifyProductFolder(const std::wstring& folder,
                                      const std::wstring& registeredUninstallString) noexcept {
    try {
        if (IsProtectedFolder(folder)) return FolderOwnership::Protected;
        const std::wstring program = NormalizedPath(folder) + L"\\" + kProductProgramName;
        const DWORD attributes = ::GetFileAttributesW(program.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return FolderOwnership::Product;
        }
        const std::wstring registered = FolderOfUninstallString(registeredUninstallString);
        if (!registered.empty() && IsSamePath(registered, folder)) return FolderOwnership::Product;
        return FolderOwnership::Foreign;
    } catch (...) {
        return FolderOwnership::Foreign;
    }
}
