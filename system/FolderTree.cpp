// Folder trees; see FolderTree.h.
#include "system/FolderTree.h"

#include "system/DiagnosticLog.h"
#include "system/PathText.h"

#include <winsock2.h>
#include <windows.h>

bool CreateFolderTree(const std::wstring& folder, std::vector<std::wstring>* created) noexcept {
    try {
        if (folder.empty()) {
            ::SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (IsExistingFolder(folder)) return true;
        // Parents first: "C:\Program Files (x86)" does not exist on every system.
        const size_t slash = folder.find_last_of(L'\\');
        if (slash != std::wstring::npos && slash > 0) {
            const std::wstring parent = folder.substr(0, slash);
            // Stop at a drive ("C:") or a share root: those cannot be created.
            const bool parentIsRoot = (parent.size() == 2 && parent[1] == L':') ||
                                      (parent.rfind(L"\\\\", 0) == 0 && parent.find(L'\\', 2) == std::wstring::npos);
            if (!parentIsRoot && !IsExistingFolder(parent) && !CreateFolderTree(parent, created)) return false;
        }
        if (::CreateDirectoryW(folder.c_str(), nullptr)) {
            LogDiagnostic(L"CreateDirectory success");
            if (created != nullptr) created->push_back(folder);
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS && IsExistingFolder(folder)) return true;
        ::SetLastError(error);
        return false;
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
            if (!made.insert(FoldedPathText(folder)).second) continue;
            if (!::CreateDirectoryW((root + L"\\" + folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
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
