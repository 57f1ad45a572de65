// Paths as text; see PathText.h.
#include "system/PathText.h"

#include <vector>

namespace {

bool EqualIgnoringCase(const wchar_t* first, int firstLength, const wchar_t* second, int secondLength) noexcept {
    return ::CompareStringOrdinal(first, firstLength, second, secondLength, TRUE) == CSTR_EQUAL;
}

// Short (8.3) names become long ones, so that "C:\PROGRA~1\..." and
// "C:\Program Files\..." compare equal. The system expands only a path that
// exists: the longest existing part of `full` is expanded and the rest, not
// made yet (a target folder, a file to come), is kept as it is.
std::wstring WithLongNames(const std::wstring& full) {
    std::wstring existing = full;
    std::wstring rest;
    for (;;) {
        const std::wstring longer = TextOfGrowingBuffer([&existing](wchar_t* buffer, DWORD size) {
            return ::GetLongPathNameW(existing.c_str(), buffer, size);
        });
        if (!longer.empty()) {
            if (rest.empty()) return longer;
            return longer.back() == L'\\' ? longer + rest : longer + L"\\" + rest;
        }
        const size_t slash = existing.find_last_of(L'\\');
        if (IsRootPath(existing) || slash == std::wstring::npos || slash == 0) return full;
        rest = rest.empty() ? existing.substr(slash + 1) : existing.substr(slash + 1) + L"\\" + rest;
        existing.erase(slash);
        if (existing.size() == 2 && existing[1] == L':') existing += L'\\';  // the drive's root, not its current folder
    }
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

std::wstring TrimSeparators(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && !IsRootPath(path)) path.pop_back();
    return path;
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring RunningProgramFolder() noexcept {
    try {
        std::vector<wchar_t> buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::wstring();
            if (length < buffer.size()) return ParentOf(std::wstring(buffer.data(), length));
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
        std::wstring result = TextOfGrowingBuffer([&slashed](wchar_t* buffer, DWORD size) {
            return ::GetFullPathNameW(slashed.c_str(), size, buffer, nullptr);
        });
        if (result.empty()) return std::wstring();

        return WithLongNames(TrimSeparators(result));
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

std::wstring FoldedPathText(const std::wstring& path) {
    std::wstring folded = path;
    if (!folded.empty())
        ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.c_str(), static_cast<int>(path.size()), folded.data(),
                       static_cast<int>(folded.size()));
    return folded;
}

bool SamePathText(const std::wstring& first, const std::wstring& second) noexcept {
    return EqualIgnoringCase(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                             static_cast<int>(second.size()));
}

std::wstring TempFolderPath() noexcept {
    try {
        return TrimSeparators(TextOfGrowingBuffer([](wchar_t* buffer, DWORD size) {
            return ::GetTempPathW(size, buffer);
        }));
    } catch (...) {
        return std::wstring();
    }
}
