// Paths as text; see PathText.h.
#include "system/PathText.h"

#include <vector>

namespace {

bool EqualIgnoringCase(const wchar_t* first, int firstLength, const wchar_t* second, int secondLength) noexcept {
    return ::CompareStringOrdinal(first, firstLength, second, secondLength, TRUE) == CSTR_EQUAL;
}

}  // namespace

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

std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return std::wstring();
    return path.substr(0, slash);
}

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

bool IsExistingFolder(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExistingFile(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SamePathText(const std::wstring& first, const std::wstring& second) noexcept {
    return EqualIgnoringCase(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                             static_cast<int>(second.size()));
}

std::wstring TempFolderPath() noexcept {
    try {
        std::wstring folder = TextOfGrowingBuffer([](wchar_t* buffer, DWORD size) {
            return ::GetTempPathW(size, buffer);
        });
        while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
        return folder;
    } catch (...) {
        return std::wstring();
    }
}
