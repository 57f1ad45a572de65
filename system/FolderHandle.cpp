// Folders opened as themselves; see FolderHandle.h.
#include "system/FolderHandle.h"

#include "system/PathText.h"

// Resolves the path a handle is open on and opens a folder only when that handle proves it is a
// real folder at the requested path. FinalPathOfHandle strips the "\\?\" and "\\?\UNC\" prefixes
// so the result compares with plain paths. OpenFolderItself reads the attributes through the
// handle, then matches NormalizedPath of the request against FinalPathOfHandle of what was opened.
// Any mismatch closes the handle and sets the error.
std::wstring FinalPathOfHandle(HANDLE handle) noexcept {
    try {
        const std::wstring path = TextOfGrowingBuffer([&](wchar_t* buffer, DWORD size) {
            return ::GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        });
        // "\\?\UNC\server\share" becomes "\\server\share": substr(7) keeps "\server\share", and
        // one more backslash restores the UNC form.
        if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + path.substr(7);
        if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
        return path;
    } catch (...) {
        return std::wstring();
    }
}

CUniqueFileHandle OpenFolderItself(const std::wstring& path, DWORD access) noexcept {
    CUniqueFileHandle folder(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) return folder;
    // The attributes alone: GetFileInformationByHandle would also ask for
    // the volume, 0.7 ms a call under Wine.
    FILE_BASIC_INFO information{};
    if (!::GetFileInformationByHandleEx(folder.get(), FileBasicInfo, &information, sizeof(information))) {
        folder.reset();
        return folder;
    }
    DWORD refusal = ERROR_SUCCESS;
    if (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refusal = ERROR_CANT_ACCESS_FILE;
    } else if (!(information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        refusal = ERROR_DIRECTORY;
    } else {
        const std::wstring expected = NormalizedPath(path);
        const std::wstring opened = FinalPathOfHandle(folder.get());
        // An empty path on either side counts as a mismatch, so a failed lookup never lets the
        // handle through.
        if (expected.empty() || opened.empty() || !SamePathText(expected, opened)) refusal = ERROR_CANT_ACCESS_FILE;
    }
    if (refusal != ERROR_SUCCESS) {
        folder.reset();
        ::SetLastError(refusal);
    }
    return folder;
}
