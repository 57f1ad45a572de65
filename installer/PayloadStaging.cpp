// The checking copy into staging; see PayloadStaging.h.
#include "installer/PayloadStaging.h"

#include "system/DiagnosticLog.h"
#include "system/FolderTree.h"
#include "system/PathText.h"
#include "system/ProductFacts.h"
#include "system/Sha256.h"
#include "system/UniqueHandle.h"

#include <algorithm>
#include <set>

namespace {

// Measured under Wine 8 on the bench trees: 64 KB copies both many small
// files and a few large ones as fast as any larger buffer.
constexpr size_t kCopyBufferBytes = 64 * 1024;

constexpr DWORD kPassedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Files below `folder` (relative, dot-names skipped as the copy skips them).
void ListPackageFiles(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>& files) {
    for (const CFolderEntry& entry : ListFolder(folder, ListingSkip::DotNames).entries) {
        const std::wstring path = relative.empty() ? entry.name : relative + L"\\" + entry.name;
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ListPackageFiles(folder + L"\\" + entry.name, path, files);
        } else {
            files.push_back(path);
        }
    }
}

class CStager {
public:
    CStager(const std::wstring& packageFolder, const std::wstring& productFolder, const std::wstring& stagingFolder,
            CCopyControl* control)
        : m_strPackage(packageFolder), m_strProduct(productFolder), m_strStaging(stagingFolder), m_pControl(control) {
        m_buffer.resize(kCopyBufferBytes);
    }

    CStagingResult& result() { return m_result; }

    bool StageFile(const CManifestFile& file) {
        m_nActualSize = 0;
        if (m_pControl != nullptr && m_pControl->ShouldStop()) {
            m_result.cancelled = true;
            LogDiagnostic(L"copy stopped on request before " + file.relativePath + L"\n");
            return false;
        }
        const std::wstring source = m_strPackage + L"\\" + file.relativePath;
        if (file.oem) {
            const std::wstring installed = m_strProduct + L"\\" + file.relativePath;
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (::GetFileAttributesExW(installed.c_str(), GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                // The installed OEM settings are the customer's: keep them.
                m_result.keptOemFiles.push_back(file.relativePath);
                m_result.bytes += (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
                Report(file.size);
                return true;
            }
            if (!IsExistingFile(source)) {
                LogDiagnostic(L"OEM file not in the package, none installed: " + file.relativePath + L"\n");
                Report(file.size);
                return true;
            }
        }
        return CopyChecked(file, source);
    }

private:
    bool CopyChecked(const CManifestFile& file, const std::wstring& source) {
        // Opened as itself: a link planted in the package folder is refused,
        // and nobody may change the file while it is read.
        CUniqueFileHandle from(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!from) {
            const DWORD error = ::GetLastError();
            const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            return Damaged(file, missing ? PayloadProblemKind::Missing : PayloadProblemKind::Unreadable, error);
        }
        // Attributes, times and size through the two queries that cost no
        // more than the open: GetFileInformationByHandle also asks for the
        // volume, 0.7 ms a file under Wine (14 s for 20,000 files).
        FILE_BASIC_INFO info{};
        LARGE_INTEGER sizeOnDisk{};
        if (!::GetFileInformationByHandleEx(from.get(), FileBasicInfo, &info, sizeof(info)) ||
            !::GetFileSizeEx(from.get(), &sizeOnDisk))
            return Damaged(file, PayloadProblemKind::Unreadable, ::GetLastError());
        if (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return Damaged(file, PayloadProblemKind::Unreadable, ERROR_CANT_ACCESS_FILE);
        // A size that differs needs no reading: refused before any byte moves.
        const std::uint64_t size = static_cast<std::uint64_t>(sizeOnDisk.QuadPart);
        m_nActualSize = size;
        if (!file.oem && size != file.size)
            return Damaged(file, size < file.size ? PayloadProblemKind::Shorter : PayloadProblemKind::Longer,
                           ERROR_SUCCESS);
        const std::wstring target = m_strStaging + L"\\" + file.relativePath;
        std::wstring failedFolder;
        if (!CreateParentFoldersBelow(m_strStaging, file.relativePath, m_madeFolders, failedFolder))
            return Fail(CopyFailure::FolderNotMade, L"CreateDirectoryW", m_strProduct + L"\\" + failedFolder, ::GetLastError());
        DWORD attributes = info.FileAttributes & kPassedAttributes;
        if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
        // The staging folder is new and ours: CREATE_NEW meets nothing there.
        CUniqueFileHandle to(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
        if (!to) return Fail(CopyFailure::FileNotWritten, L"CreateFileW", m_strProduct + L"\\" + file.relativePath, ::GetLastError());

        CSha256 digest;
        std::uint64_t copied = 0;
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(from.get(), m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &got, nullptr))
                return Damaged(file, PayloadProblemKind::Unreadable, ::GetLastError());
            if (got == 0) break;
            copied += got;
            m_nActualSize = copied;
            // Only the listed bytes are checked: more means another file.
            if (!file.oem && copied > file.size) return Damaged(file, PayloadProblemKind::Longer, ERROR_SUCCESS);
            digest.Update(m_buffer.data(), got);
            DWORD put = 0;
            if (!::WriteFile(to.get(), m_buffer.data(), got, &put, nullptr) || put != got) {
                const DWORD error = put != got && ::GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : ::GetLastError();
                const bool noRoom = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
                return Fail(noRoom ? CopyFailure::DiskFull : CopyFailure::FileNotWritten, L"WriteFile",
                            m_strProduct + L"\\" + file.relativePath, error);
            }
            if (m_pControl != nullptr) m_pControl->doneBytes.fetch_add(got);
        }
        if (!file.oem) {
            if (copied < file.size) return Damaged(file, PayloadProblemKind::Shorter, ERROR_SUCCESS);
            if (digest.Finish() != file.sha256) return Damaged(file, PayloadProblemKind::Different, ERROR_SUCCESS);
        }
        FILETIME lastWrite{};
        lastWrite.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.LowPart);
        lastWrite.dwHighDateTime = static_cast<DWORD>(info.LastWriteTime.HighPart);
        if (!::SetFileTime(to.get(), nullptr, nullptr, &lastWrite))
            return Fail(CopyFailure::FileNotWritten, L"SetFileTime", m_strProduct + L"\\" + file.relativePath, ::GetLastError());
        m_result.stagedFiles.push_back(file.relativePath);
        m_result.bytes += copied;
        if (m_pControl != nullptr) {
            // The bytes went in as they were written; the rest of the
            // listed size (a shorter OEM file) counts as done too.
            if (file.size > copied) m_pControl->doneBytes.fetch_add(file.size - copied);
            m_pControl->doneFiles.fetch_add(1);
        }
        return true;
    }

    void Report(std::uint64_t size) {
        if (m_pControl == nullptr) return;
        m_pControl->doneBytes.fetch_add(size);
        m_pControl->doneFiles.fetch_add(1);
    }

    bool Damaged(const CManifestFile& file, PayloadProblemKind kind, DWORD error) {
        CPayloadProblem& problem = m_result.problem;
        m_result.damaged = true;
        problem.kind = kind;
        problem.relativePath = file.relativePath;
        problem.path = m_strPackage + L"\\" + file.relativePath;
        problem.expectedSize = file.size;
        problem.actualSize = m_nActualSize;
        problem.error = error;
        LogDiagnostic(L"package file refused: " + file.relativePath + L": " + PayloadProblemText(problem) + L"\n");
        return false;
    }

    bool Fail(CopyFailure failure, const wchar_t* api, const std::wstring& path, DWORD error) {
        LogApiFailure(api, path, error);
        return RecordCopyFailure(m_result, failure, api, path, error);
    }

    std::wstring m_strPackage;
    std::wstring m_strProduct;
    std::wstring m_strStaging;
    CCopyControl* m_pControl;
    CStagingResult m_result;
    std::vector<char> m_buffer;
    std::set<std::wstring> m_madeFolders;
    std::uint64_t m_nActualSize = 0;  // of the file being copied, as far as it is known
};

}  // namespace

CStagingResult StagePayload(const std::wstring& packageFolder, const std::wstring& productFolder,
                            const CPayloadManifest& manifest, const std::wstring& stagingFolder,
                            CCopyControl* control, const JournalCheckpoint& checkpoint) noexcept {
    try {
        // One entry per file: open the log once for all of them.
        const CDiagnosticLogBurst logBurst;
        CStager stager(packageFolder, productFolder, stagingFolder, control);
        CStagingResult& result = stager.result();
        // A missing source gets its own clear failure before anything else.
        if (const DWORD missing = SourceFolderError(packageFolder)) {
            RecordCopyFailure(result, CopyFailure::SourceUnreadable, L"GetFileAttributesW", packageFolder, missing);
            LogDiagnostic(L"source folder missing: " + packageFolder + L"\n");
            return result;
        }
        std::vector<std::wstring> packageFiles;
        ListPackageFiles(packageFolder, L"", packageFiles);
        // What is installed: the manifest's files, and OEM files that a
        // distributor added to the package after it was built.
        std::vector<CManifestFile> files = manifest.files;
        for (const std::wstring& file : packageFiles) {
            // The click's marker is written there by every install.
            if (manifest.Find(file) != nullptr || ::lstrcmpiW(file.c_str(), kInstallTimeFileName) == 0) continue;
            if (IsOemPath(file)) {
                CManifestFile oem;
                oem.relativePath = file;
                oem.oem = true;
                files.push_back(oem);
                continue;
            }
            result.extraFiles.push_back(file);
            LogDiagnostic(L"not in the package's manifest, not installed: " + file + L"\n");
        }
        if (control != nullptr) {
            std::uint64_t bytes = 0;
            for (const CManifestFile& file : files) bytes += file.size;
            control->totalBytes.store(bytes);
            control->totalFiles.store(static_cast<unsigned>(files.size()));
            control->counted.store(true);
        }
        for (const CManifestFile& file : files) {
            if (checkpoint) checkpoint(L"stage file");
            if (!stager.StageFile(file)) return result;
        }
        result.ok = true;
        LogDiagnostic(L"package checked and staged: " + std::to_wstring(result.stagedFiles.size()) + L" files, " +
                      std::to_wstring(result.keptOemFiles.size()) + L" kept\n");
        return result;
    } catch (...) {
        CStagingResult result;
        RecordCopyFailure(result, CopyFailure::OutOfMemory, L"StagePayload", packageFolder, ERROR_NOT_ENOUGH_MEMORY);
        return result;
    }
}
