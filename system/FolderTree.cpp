// Folder trees; see FolderTree.h.
#include "system/FolderTree.h"

#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/UniqueHandle.h"

namespace {

// One read of a folder: a few hundred entries at a time, so that a large
// folder takes few calls (each a round trip to Wine's server).
constexpr size_t kListingBufferBytes = 64 * 1024;

// Lists a folder's entries through one handle, one buffer-full at a time, and creates folders
// either as whole trees or as the parent chain of a relative file path. ListFolder opens the path
// and hands the handle to ListFolderOf. CreateFolderTree recurses up to the first existing parent
// or a root, then creates folders on the way back down, each through CreateFolder, which also
// accepts a folder that is already there. CreateParentFoldersBelow keeps a caller-owned `made` set
// across calls, so each folder is attempted at most once.
bool IsSkipped(const std::wstring& name, ListingSkip skip) {
    if (skip == ListingSkip::DotNames) return name.empty() || name[0] == L'.';
    return name == L"." || name == L"..";
}

}  // namespace

CFolderListing ListFolderOf(HANDLE folder, ListingSkip skip) {
    CFolderListing listing;
    std::vector<BYTE> buffer(kListingBufferBytes);
    // The first read uses the restart class so the listing begins at the first entry even if the
    // handle was read before; every later read continues from where the last one stopped.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD error = ::GetLastError();
            // ERROR_NO_MORE_FILES is the normal end of a listing, so failedApi stays null and ok()
            // is true.
            if (error != ERROR_NO_MORE_FILES) {
                listing.failedApi = L"GetFileInformationByHandleEx(FileIdBothDirectoryInfo)";
                listing.error = error;
            }
            return listing;
        }
        kind = FileIdBothDirectoryInfo;
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            CFolderEntry listed;
            // FileNameLength counts bytes and the name has no terminating NUL, so the length in
            // characters is bytes divided by sizeof(wchar_t).
            listed.name.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (!IsSkipped(listed.name, skip)) {
                listed.attributes = entry->FileAttributes;
                listed.size = static_cast<std::uint64_t>(entry->EndOfFile.QuadPart);
                listed.lastWrite.dwLowDateTime = entry->LastWriteTime.LowPart;
                listed.lastWrite.dwHighDateTime = static_cast<DWORD>(entry->LastWriteTime.HighPart);
                // For a reparse point the system puts its tag where the
                // extended attributes' size would be.
                if (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) listed.reparseTag = entry->EaSize;
                listing.entries.push_back(std::move(listed));
            }
            // Entries are chained by byte offsets; zero marks the last entry in this buffer, and
            // the outer loop then fetches the next batch.
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

CFolderListing ListFolder(const std::wstring& path, ListingSkip skip) {
    CUniqueFileHandle folder(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) {
        CFolderListing listing;
        listing.failedApi = L"CreateFileW";
        listing.error = ::GetLastError();
        return listing;
    }
    return ListFolderOf(folder.get(), skip);
}

bool CreateFolder(const std::wstring& folder, bool& made) noexcept {
    made = false;
    if (::CreateDirectoryW(folder.c_str(), nullptr)) {
        made = true;
        return true;
    }
    const DWORD error = ::GetLastError();
    // An existing name counts as success only when it is a folder; a file in the way fails with
    // ERROR_ALREADY_EXISTS restored.
    if (error == ERROR_ALREADY_EXISTS && IsExistingFolder(folder)) return true;
    ::SetLastError(error);
    return false;
}

bool CreateFolderTree(const std::wstring& folder, std::vector<std::wstring>* created) noexcept {
    try {
        if (folder.empty()) {
            ::SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (IsExistingFolder(folder)) return true;
        // Parents first: "C:\Program Files (x86)" does not exist on every system.
        const size_t slash = folder.find_last_of(L'\\');
        // For "C:\A\B" the parent "C:\A" is made first if missing; in that recursion the parent
        // "C:" is a root, so the recursion stops there.
        if (slash != std::wstring::npos && slash > 0) {
            const std::wstring parent = folder.substr(0, slash);
            // Stop at a drive ("C:") or a share root: those cannot be created.
            const bool parentIsRoot = (parent.size() == 2 && parent[1] == L':') ||
                                      (parent.rfind(L"\\\\", 0) == 0 && parent.find(L'\\', 2) == std::wstring::npos);
            if (!parentIsRoot && !IsExistingFolder(parent) && !CreateFolderTree(parent, created)) return false;
        }
        bool made = false;
        if (!CreateFolder(folder, made)) return false;
        if (made) {
            LogDiagnostic(L"CreateDirectory success");
            if (created != nullptr) created->push_back(folder);
        }
        return true;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool CreateParentFoldersBelow(const std::wstring& root, const std::wstring& relativePath,
                              std::set<std::wstring>& made, std::wstring& failedFolder) noexcept {
    try {
        for (size_t slash = relativePath.find(L'\\'); slash != std::wstring::npos;
             slash = relativePath.find(L'\\', slash + 1)) {
            const std::wstring folder = relativePath.substr(0, slash);
            // For "a\b\f.txt" the loop tries "a" and then "a\b". The folded name goes into `made`
            // before the attempt, so a name already present is skipped.
            if (!made.insert(FoldedPathText(folder)).second) continue;
            bool madeNow = false;
            if (!CreateFolder(root + L"\\" + folder, madeNow)) {
                // The error is saved first and restored after assigning failedFolder, so
                // GetLastError still reports the create failure.
                const DWORD error = ::GetLastError();
                failedFolder = folder;
                ::SetLastError(error);
                return false;
            }
        }
        return true;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}
