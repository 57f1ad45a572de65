// Copy of the product tree; see CopyTree.h.
#include "installer/CopyTree.h"

#include "installer/FileCopy.h"
#include "system/DiagnosticLog.h"
#include "system/FolderTree.h"
#include "system/PathText.h"
#include "system/UniqueHandle.h"

#include <vector>

namespace {

bool IsOemFile(const std::wstring& name) {
    for (const wchar_t* oem : kOemFileNames)
        if (::lstrcmpiW(name.c_str(), oem) == 0) return true;
    return false;
}

// What a file of `size` bytes may take on the drive beyond its bytes (the
// last cluster, the file system's own records), and the rounding unit.
constexpr std::uint64_t kRoomSlack = 64 * 1024;
constexpr std::uint64_t kRoomUnit = 4096;
constexpr std::uint64_t kUnknownRoom = ~std::uint64_t(0);

// The files and bytes a copy will look at: the same walk as the copy's
// (dot-names skipped), without touching the target.
void CountTree(const std::wstring& source, std::uint64_t& bytes, unsigned& files) {
    for (const CFolderEntry& entry : ListFolder(source, ListingSkip::DotNames).entries) {
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            CountTree(source + L"\\" + entry.name, bytes, files);
        } else {
            bytes += entry.size;
            ++files;
        }
    }
}

class CTreeCopier {
public:
    explicit CTreeCopier(CCopyControl* control) : m_pControl(control) {}
    CCopyResult& result() { return m_result; }

    // `parentExists`: false for the top folder only (its parents may be missing).
    bool CopyFolder(const std::wstring& source, const std::wstring& target, bool parentExists) {
        const bool created =
            parentExists ? CreateSubfolder(target) : CreateFolderTree(target, &m_result.createdFolders);
        if (!created) return Fail(CopyFailure::FolderNotMade, L"CreateDirectoryW", target, ::GetLastError());
        if (!parentExists) m_nRoom = FreeBytesAt(target);

        // "." and ".." and every other dot-name (.git, .cache, .config).
        const CFolderListing listing = ListFolder(source, ListingSkip::DotNames);
        if (!listing.ok()) return Fail(CopyFailure::SourceUnreadable, listing.failedApi, source, listing.error);
        for (const CFolderEntry& entry : listing.entries) {
            const std::wstring sourcePath = source + L"\\" + entry.name;
            const std::wstring targetPath = target + L"\\" + entry.name;
            const bool ok = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) ? CopyFolder(sourcePath, targetPath, true)
                                                                          : CopyOneFile(sourcePath, targetPath, entry);
            if (!ok) return false;
        }
        return true;
    }

private:
    // `entry`: the source's listing (size, attributes, last write time).
    bool CopyOneFile(const std::wstring& source, const std::wstring& target, const CFolderEntry& entry) {
        const std::uint64_t size = entry.size;
        if (m_pControl != nullptr && m_pControl->ShouldStop()) {
            m_result.cancelled = true;
            LogDiagnostic(L"copy stopped on request before " + source + L"\n");
            return false;
        }
        if (IsOemFile(FileNameOf(source)) && IsExistingFile(target)) {
            // The installed OEM settings are the customer's: keep them.
            ++m_result.filesKept;
            m_result.bytes += InstalledSize(target, size);
            Report(size);
            return true;
        }
        if (!RoomFor(target, size)) {
            // Found by asking the drive, before the file is touched: no
            // copy call failed, the drive's answer refused the file.
            LogDiagnostic(L"false \n" + source + L"\n");
            m_result.failedSource = source;
            return Fail(CopyFailure::DiskFull, L"GetDiskFreeSpaceExW", target, ERROR_DISK_FULL);
        }
        // Only a file this copy brings into being may be taken away by a
        // stop: so the copy that fails when a file is there comes first,
        // also in a folder that existed (one refused call per file that a
        // reinstall replaces). It is our own read/write loop rather than
        // CopyFileW: it skips the look for an existing file to replace and
        // CopyFileW's other queries, each a round trip to Wine's server
        // (20,000 small files: 2.4-2.8 s against 4.4-6.4 s with CopyFileW).
        bool createdNow = CopyToNewFile(source, target, entry.attributes, entry.lastWrite, m_buffer);
        if (!createdNow) {
            // Whether this copy brings the file into being is decided by
            // looking at the target, never by which error came back: the
            // source's open can fail first, and a target held open by another
            // program answers with a sharing error, not "exists".
            const bool targetWasThere = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!CopyOverReadOnly(source, target)) {
                const DWORD error = ::GetLastError();
                LogDiagnostic(L"false \n" + source + L"\n");
                m_result.failedSource = source;
                const bool noRoom = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
                return Fail(noRoom ? CopyFailure::DiskFull : CopyFailure::FileNotReplaced, L"CopyFileW", target, error);
            }
            createdNow = !targetWasThere;
        }
        if (createdNow) m_result.createdFiles.push_back(target);
        LogDiagnostic(L"true \n");
        ++m_result.filesCopied;
        m_result.bytes += size;
        m_nWritten += RoundedUp(size);
        Report(size);
        return true;
    }

    void Report(std::uint64_t size) {
        if (m_pControl == nullptr) return;
        m_pControl->doneBytes.fetch_add(size);
        m_pControl->doneFiles.fetch_add(1);
    }

    // Replacing a file truncates it before the new bytes go in: a copy that
    // runs out of room would leave neither the installed file nor the new
    // one. So a file must fit before it is touched. The drive is asked only
    // when the bytes written so far come near the room there was at the
    // start, which for the usual roomy drive is never.
    bool RoomFor(const std::wstring& target, std::uint64_t size) {
        if (m_nRoom == kUnknownRoom || m_nWritten + RoundedUp(size) + kRoomSlack <= m_nRoom) return true;
        const std::uint64_t free = FreeBytesAt(target.substr(0, target.rfind(L'\\')));
        if (free == kUnknownRoom) return true;
        m_nRoom = free;
        m_nWritten = 0;
        // The installed copy's room is reused by the new one.
        const std::uint64_t reused = RoundedUp(InstalledSize(target, 0));
        return RoundedUp(size) + kRoomSlack <= free + reused;
    }

    static std::uint64_t RoundedUp(std::uint64_t size) { return (size + kRoomUnit - 1) / kRoomUnit * kRoomUnit; }

    // Bytes the caller may still write below `folder`, or kUnknownRoom.
    static std::uint64_t FreeBytesAt(const std::wstring& folder) {
        ULARGE_INTEGER available{};
        if (!::GetDiskFreeSpaceExW((folder + L"\\").c_str(), &available, nullptr, nullptr)) return kUnknownRoom;
        return available.QuadPart;
    }

    // A folder whose parent exists: created straight away (CreateFolder
    // looks up nothing first). A folder this call made is recorded as the
    // copy's own.
    bool CreateSubfolder(const std::wstring& folder) {
        bool made = false;
        if (!CreateFolder(folder, made)) return false;
        if (made) {
            LogDiagnostic(L"CreateDirectory success");
            m_result.createdFolders.push_back(folder);
        }
        return true;
    }

    // CopyFileW that also replaces a read-only copy from an earlier install
    // (packages on read-only media pass that attribute on), which would
    // otherwise make every reinstall fail. The attribute is looked at only
    // when the copy was refused: one call less per file in the usual case.
    // On failure GetLastError holds the copy's error.
    static bool CopyOverReadOnly(const std::wstring& source, const std::wstring& target) {
        if (::CopyFileW(source.c_str(), target.c_str(), FALSE)) return true;
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = ::GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
                return ::CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
            }
        }
        ::SetLastError(error);
        return false;
    }

    static std::uint64_t InstalledSize(const std::wstring& path, std::uint64_t fallback) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return fallback;
        return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    bool Fail(CopyFailure failure, const wchar_t* api, const std::wstring& path, DWORD error) {
        LogApiFailure(api, path, error);
        return RecordCopyFailure(m_result, failure, api, path, error);
    }

    CCopyControl* m_pControl;
    CCopyResult m_result;
    std::vector<char> m_buffer;  // CopyToNewFile's, kept from file to file
    std::uint64_t m_nRoom = kUnknownRoom;  // free bytes on the target drive when last asked
    std::uint64_t m_nWritten = 0;          // bytes copied since then, rounded up per file
};

}  // namespace

CCopyResult CopyTree(const std::wstring& source, const std::wstring& target, CCopyControl* control) noexcept {
    try {
        // One entry per copied file: open the log once for all of them.
        const CDiagnosticLogBurst logBurst;
        CTreeCopier copier(control);
        // A missing source gets its own clear failure before any folder is made.
        if (const DWORD missing = SourceFolderError(source)) {
            CCopyResult& result = copier.result();
            RecordCopyFailure(result, CopyFailure::SourceUnreadable, L"GetFileAttributesW", source, missing);
            LogDiagnostic(L"source folder missing: " + source + L" " + result.reason + L"\n");
            return result;
        }
        CCopyResult& result = copier.result();
        // The target inside the source tree (or the tree itself) would copy
        // the copy again, nesting folders until the path limit.
        if (IsPathWithin(target, source)) {
            RecordCopyFailure(result, CopyFailure::TargetInsideSource, L"CopyTree", target, ERROR_INVALID_PARAMETER);
            LogDiagnostic(L"target inside the source tree: " + target + L"\n");
            return result;
        }
        if (control != nullptr) {
            std::uint64_t bytes = 0;
            unsigned files = 0;
            CountTree(source, bytes, files);
            control->totalBytes.store(bytes);
            control->totalFiles.store(files);
            control->counted.store(true);
        }
        result.ok = copier.CopyFolder(source, target, false);
        return result;
    } catch (...) {
        CCopyResult result;
        RecordCopyFailure(result, CopyFailure::OutOfMemory, L"CopyTree", source, ERROR_NOT_ENOUGH_MEMORY);
        return result;
    }
}

DWORD SourceFolderError(const std::wstring& folder) noexcept {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS : ERROR_DIRECTORY;
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error;
}

CCopyControl::CCopyControl() : m_hGoOn(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

void CCopyControl::RequestStop() noexcept {
    m_bStop.store(true);
    // A held copy must see the stop.
    Resume();
}

void CCopyControl::Hold() noexcept {
    m_bHeld.store(true);
    if (m_hGoOn) ::ResetEvent(m_hGoOn.get());
}

void CCopyControl::Resume() noexcept {
    m_bHeld.store(false);
    if (m_hGoOn) ::SetEvent(m_hGoOn.get());
}

bool CCopyControl::ShouldStop() const noexcept {
    // Asked before every file: a wait on the event is a round trip to Wine's
    // server even when it is signalled, so it is made only while held. A
    // Hold that has returned is seen here, as the event's state was.
    if (m_bHeld.load() && m_hGoOn) ::WaitForSingleObject(m_hGoOn.get(), INFINITE);
    return m_bStop.load();
}

bool UndoCopy(const CCopyResult& copy) noexcept {
    bool allGone = true;
    try {
        for (auto file = copy.createdFiles.rbegin(); file != copy.createdFiles.rend(); ++file) {
            // The copy passes a read-only attribute on from the package.
            ::SetFileAttributesW(file->c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(file->c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
                LogApiFailure(L"DeleteFileW", *file, ::GetLastError());
                allGone = false;
            }
        }
        for (auto folder = copy.createdFolders.rbegin(); folder != copy.createdFolders.rend(); ++folder) {
            // Never recursive: whatever someone else put there meanwhile stays.
            if (!::RemoveDirectoryW(folder->c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
                LogApiFailure(L"RemoveDirectoryW", *folder, ::GetLastError());
                allGone = false;
            }
        }
        LogDiagnostic(L"copy undone: " + std::to_wstring(copy.createdFiles.size()) + L" files, " +
                      std::to_wstring(copy.createdFolders.size()) + L" folders\n");
    } catch (...) {
        return false;
    }
    return allGone;
}
