// Depth-first deletion that never leaves the tree it was given.
#include "uninstaller/DeleteTree.h"

#include "system/DiagnosticLog.h"
#include "system/UniqueHandle.h"

#include <vector>

namespace {

// Names the call, the whole path and the system's reason: support reads
// these lines to learn what a removal left and why.
void ReportFailure(const wchar_t* api, const std::wstring& path) noexcept {
    const DWORD error = ::GetLastError();
    try {
        LogDiagnostic(std::wstring(api) + L" failed for " + path + L": " + SystemReasonText(error) + L"\n");
    } catch (...) {
        // Out of memory for the text: the entry is lost, the removal goes on.
    }
}

// Removes a link itself: a folder link with RemoveDirectoryW, a file link
// with DeleteFileW. Neither call follows the link on Windows.
bool RemoveLink(const std::wstring& path, DWORD attributes) noexcept {
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                                  : ::DeleteFileW(path.c_str());
    if (!removed) ReportFailure((attributes & FILE_ATTRIBUTE_DIRECTORY) ? L"RemoveDirectoryW" : L"DeleteFileW", path);
    return removed;
}

bool DeleteFileClearingReadOnly(const std::wstring& path, DWORD attributes) noexcept {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        if (!::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
            ReportFailure(L"SetFileAttributesW", path);
        }
    }
    if (::DeleteFileW(path.c_str())) return true;
    ReportFailure(L"DeleteFileW", path);
    return false;
}

bool RemoveEmptiedFolder(const std::wstring& folder, DWORD attributes) noexcept {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (::RemoveDirectoryW(folder.c_str())) return true;
    ReportFailure(L"RemoveDirectoryW", folder);
    return false;
}

// `folder` is a real folder (no link): its entries, depth first, then itself.
bool DeleteRealFolder(const std::wstring& folder, DWORD folderAttributes) noexcept {
    try {
        // Names are collected before any deletion so that the enumeration
        // never sees a folder that changes under it; each entry is handled once.
        std::vector<WIN32_FIND_DATAW> entries;
        {
            WIN32_FIND_DATAW entry{};
            CUniqueFindHandle find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                                      FindExSearchNameMatch, nullptr, 0));
            if (!find) {
                if (::GetLastError() != ERROR_FILE_NOT_FOUND) ReportFailure(L"FindFirstFileExW", folder);
            } else {
                do {
                    if (::lstrcmpW(entry.cFileName, L".") == 0 || ::lstrcmpW(entry.cFileName, L"..") == 0) continue;
                    entries.push_back(entry);
                } while (::FindNextFileW(find.get(), &entry));
            }
        }
        for (const WIN32_FIND_DATAW& entry : entries) {
            const std::wstring path = folder + L"\\" + entry.cFileName;
            const DWORD attributes = entry.dwFileAttributes;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveLink(path, attributes);
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteRealFolder(path, attributes);
            } else {
                DeleteFileClearingReadOnly(path, attributes);
            }
        }
        return RemoveEmptiedFolder(folder, folderAttributes);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool DeleteTree(const std::wstring& folder) noexcept {
    if (folder.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveLink(folder, attributes);
    return DeleteRealFolder(folder, attributes);
}
