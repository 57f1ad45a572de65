// Link-refusing opens of files outside the product folder; see SafeFile.h.
#include "system/SafeFile.h"

#include "system/FolderHandle.h"
#include "system/PathText.h"

#include <cwctype>
#include <vector>

namespace {

constexpr DWORD kAppendRights = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | DELETE;
constexpr DWORD kRewriteRights = FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | DELETE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// The path as the file system names it: full, long names (a temp folder is
// often given with 8.3 parts), no "\\?\" prefix.
std::wstring LongFullPath(const std::wstring& path) {
    const std::wstring text = TextOfGrowingBuffer([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    const size_t slash = text.find_last_of(L'\\');
    if (slash == std::wstring::npos) return text;
    const std::wstring folder = text.substr(0, slash);
    const std::wstring longFolder = TextOfGrowingBuffer(
        [&](wchar_t* buffer, DWORD size) { return ::GetLongPathNameW(folder.c_str(), buffer, size); });
    if (longFolder.empty()) return text;
    return longFolder + text.substr(slash);
}


SafeFileStatus OpenRefusingLinks(const std::wstring& path, DWORD rights, CUniqueFileHandle& file,
                                 DWORD& error) noexcept {
    // A cheap first look: Wine reports a host symbolic link as a reparse
    // point here even where it might follow it on open.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = ERROR_CANT_ACCESS_FILE;
        return SafeFileStatus::LinkRefused;
    }
    // The link itself is opened, never its target; what was opened is then
    // judged through the handle, so a link swapped in after the look above
    // is caught too. An existing name is opened as it is; a new file is made
    // only with CREATE_NEW, which fails on any name already taken, a link
    // whose target is missing included. OPEN_ALWAYS would follow such a
    // dangling link under Wine and create its target wherever it points.
    bool created = false;
    CUniqueFileHandle opened;
    for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
        opened.reset(::CreateFileW(path.c_str(), rights, kShareAll, nullptr, OPEN_EXISTING, kOpenFlags, nullptr));
        if (opened) break;
        DWORD openError = ::GetLastError();
        if (openError != ERROR_FILE_NOT_FOUND) {
            error = openError;
            return SafeFileStatus::OpenFailed;
        }
        opened.reset(::CreateFileW(path.c_str(), rights, kShareAll, nullptr, CREATE_NEW, kOpenFlags, nullptr));
        if (opened) {
            created = true;
            break;
        }
        openError = ::GetLastError();
        if (openError != ERROR_FILE_EXISTS && openError != ERROR_ALREADY_EXISTS) {
            error = openError;
            return SafeFileStatus::OpenFailed;
        }
        // Taken between the two calls: once more from the start. A name that
        // can neither be opened nor made is a link to nowhere.
    }
    if (!opened) {
        error = ERROR_CANT_ACCESS_FILE;
        return SafeFileStatus::LinkRefused;
    }
    // Attributes and link count through the two queries that need nothing
    // else: GetFileInformationByHandle also asks for the volume, 0.7 ms a
    // call under Wine, and every log line opens its file this way.
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(opened.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !::GetFileInformationByHandleEx(opened.get(), FileStandardInfo, &standard, sizeof(standard))) {
        error = ::GetLastError();
        return SafeFileStatus::OpenFailed;
    }
    SafeFileStatus status = SafeFileStatus::Opened;
    if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        status = SafeFileStatus::LinkRefused;
    } else if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY || ::GetFileType(opened.get()) != FILE_TYPE_DISK) {
        status = SafeFileStatus::NotAFile;
    } else if (standard.NumberOfLinks > 1) {
        // Another name of a file elsewhere: appending would change that file.
        status = SafeFileStatus::HardLinkRefused;
    } else {
        // What was opened must be the file at this very path. A link on the
        // way (a junction in place of a folder), or a host symbolic link that
        // Wine reports as a plain file and follows, shows as another path.
        try {
            const std::wstring expected = LongFullPath(path);
            const std::wstring openedPath = FinalPathOfHandle(opened.get());
            if (expected.empty() || openedPath.empty() || !SamePathText(expected, openedPath)) {
                status = SafeFileStatus::LinkRefused;
            }
        } catch (...) {
            status = SafeFileStatus::OpenFailed;
        }
    }
    if (status != SafeFileStatus::Opened) {
        // A file this call made and then refused (a junction on the way) is
        // taken away again.
        if (created) {
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            ::SetFileInformationByHandle(opened.get(), FileDispositionInfo, &disposition, sizeof(disposition));
        }
        error = ERROR_CANT_ACCESS_FILE;
        return status;
    }
    file = std::move(opened);
    return status;
}

}  // namespace

SafeFileStatus OpenForAppendRefusingLinks(const std::wstring& path, CUniqueFileHandle& file, DWORD& error) noexcept {
    return OpenRefusingLinks(path, kAppendRights, file, error);
}

SafeFileStatus OpenForRewriteRefusingLinks(const std::wstring& path, CUniqueFileHandle& file, DWORD& error) noexcept {
    CUniqueFileHandle opened;
    const SafeFileStatus status = OpenRefusingLinks(path, kRewriteRights, opened, error);
    if (status != SafeFileStatus::Opened) return status;
    // Emptied only now, through the handle that was checked: a file judged
    // foreign above keeps every byte.
    if (!::SetEndOfFile(opened.get())) {
        error = ::GetLastError();
        return SafeFileStatus::OpenFailed;
    }
    file = std::move(opened);
    return status;
}

const wchar_t* SafeFileStatusText(SafeFileStatus status) noexcept {
    switch (status) {
        case SafeFileStatus::Opened:
            return L"opened";
        case SafeFileStatus::LinkRefused:
            return L"a link is at the path";
        case SafeFileStatus::HardLinkRefused:
            return L"the file has another name (a hard link)";
        case SafeFileStatus::NotAFile:
            return L"no plain file is at the path";
        case SafeFileStatus::OpenFailed:
            return L"it cannot be opened";
    }
    return L"unknown";
}
