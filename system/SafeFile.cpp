// Link-refusing opens of files outside the product folder; see SafeFile.h.
#include "system/SafeFile.h"

SafeFileStatus OpenForAppendRefusingLinks(const std::wstring& path, CUniqueFileHandle& file, DWORD& error) noexcept {
    // A cheap first look: Wine reports a host symbolic link as a reparse
    // point here even where it might follow it on open.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = ERROR_CANT_ACCESS_FILE;
        return SafeFileStatus::LinkRefused;
    }
    // The link itself is opened, never its target; what was opened is then
    // judged through the handle, so a link swapped in after the look above
    // is caught too.
    CUniqueFileHandle opened(::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened) {
        error = ::GetLastError();
        return SafeFileStatus::OpenFailed;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(opened.get(), &information)) {
        error = ::GetLastError();
        return SafeFileStatus::OpenFailed;
    }
    SafeFileStatus status = SafeFileStatus::Opened;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        status = SafeFileStatus::LinkRefused;
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || ::GetFileType(opened.get()) != FILE_TYPE_DISK) {
        status = SafeFileStatus::NotAFile;
    } else if (information.nNumberOfLinks > 1) {
        // Another name of a file elsewhere: appending would change that file.
        status = SafeFileStatus::HardLinkRefused;
    }
    if (status != SafeFileStatus::Opened) {
        error = ERROR_CANT_ACCESS_FILE;
        return status;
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
