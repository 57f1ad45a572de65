// Mirrors the product tree of the package into the product folder, file by
// file, and tells exactly which file failed and why when one cannot be copied.
#pragma once

#include "system/DiagnosticLog.h"
#include "system/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Files whose installed copy is the customer's: never overwritten once there.
inline constexpr const wchar_t* kOemFileNames[] = {L"nordecka.ini", L"oem_file_name.ini"};

// Why a copy (or the staging and placement that followed it) stopped short:
// what the user is told depends on it. Values never change; add new ones at
// the end.
enum class CopyFailure {
    None = 0,
    SourceUnreadable = 1,    // the package folder is missing, no folder, or cannot be listed
    TargetInsideSource = 2,  // the product folder lies in the package: it would copy itself
    FolderNotMade = 3,       // a folder of the target could not be created
    FileNotReplaced = 4,     // a file could not be copied over or moved in: held by another program, refused
    DiskFull = 5,            // the drive has no room for the next file
    FileNotWritten = 6,      // any other call on a file of the copy failed
    OutOfMemory = 7,         // the copy ran out of memory: nothing names a file
};

struct CCopyResult {
    bool ok = false;
    CopyFailure failure = CopyFailure::None;
    std::wstring failedPath;   // the file or folder that failed: the target file of a failed copy,
                               // the folder that could not be created or read
    std::wstring failedSource; // the source file of a failed copy (empty otherwise)
    std::wstring failedApi;    // the call that failed, for the log: "CopyFileW", "FindFirstFileW", ...
    DWORD error = ERROR_SUCCESS;
    std::wstring reason;       // system message text of `error` (FormatMessageW)
    std::uint64_t bytes = 0;   // size of every file of the tree now in place (copied or kept)
    unsigned filesCopied = 0;
    unsigned filesKept = 0;    // OEM files left as they were
    bool cancelled = false;    // stopped on request (CCopyControl): not a failure of the copy
    // What this copy brought into being, in the order it did: files that did
    // not exist before, and folders it made (parents before children). Only
    // these may be taken away again (UndoCopy).
    std::vector<std::wstring> createdFiles;
    std::vector<std::wstring> createdFolders;
};

// Writes a failure into the result of a copy, a staging or a placement (each
// has `ok`, `failure`, `failedApi`, `failedPath`, `error` and `reason`), the
// reason as the system words it. Returns false, so that a step can end with
// `return RecordCopyFailure(...)`. Logs nothing: the caller says what failed.
template <typename Result>
bool RecordCopyFailure(Result& result, CopyFailure failure, const wchar_t* api, const std::wstring& path,
                       DWORD error) {
    result.ok = false;
    result.failure = failure;
    result.failedApi = api;
    result.failedPath = path;
    result.error = error;
    result.reason = SystemMessageText(error);
    return false;
}

// ERROR_SUCCESS when `folder` is a folder to copy from; otherwise why not
// (the system's code for a missing one, ERROR_DIRECTORY for a file).
DWORD SourceFolderError(const std::wstring& folder) noexcept;

// A copy watched and steered from another thread (the window's): the copy
// counts the tree first and then reports every file; the watcher may ask it to
// stop or to hold before the next file. Every member is safe to touch from any
// thread while the copy runs; the watcher owns the object and keeps it alive
// until the copy has returned.
class CCopyControl {
public:
    CCopyControl();
    CCopyControl(const CCopyControl&) = delete;
    CCopyControl& operator=(const CCopyControl&) = delete;

    // Totals of the files the copy will look at, known once it has counted.
    std::atomic<std::uint64_t> totalBytes{0};
    std::atomic<unsigned> totalFiles{0};
    std::atomic<bool> counted{false};
    // Files dealt with so far (copied or kept) and their bytes.
    std::atomic<std::uint64_t> doneBytes{0};
    std::atomic<unsigned> doneFiles{0};

    // The copy ends before its next file (CCopyResult::cancelled).
    void RequestStop() noexcept;
    bool StopRequested() const noexcept { return m_bStop.load(); }
    // While held the copy waits before its next file; Resume lets it go on.
    void Hold() noexcept;
    void Resume() noexcept;
    // The copy's side: waits while held, then tells whether to stop.
    bool ShouldStop() const noexcept;

private:
    std::atomic<bool> m_bStop{false};
    // Set by Hold before the event is reset, cleared by Resume before it is
    // signalled: while it is clear the copy does not wait on the event.
    std::atomic<bool> m_bHeld{false};
    CUniqueHandle m_hGoOn;  // manual-reset event, signalled while not held
};

// Copies everything below `source` into `target` (the two folders themselves
// correspond: source\a\b.txt goes to target\a\b.txt), creating `target` and
// its missing parents. Entries whose names begin with "." are skipped, files
// and folders alike. Existing files are replaced (a read-only attribute is
// cleared first) except the OEM files, which are kept when they exist. Files
// of the target that the source lacks stay. Stops at the first failure: a
// missing or unreadable source, a target inside the source tree
// (TargetInsideSource, ERROR_INVALID_PARAMETER), a folder that cannot be
// created, a file that cannot be copied (locked, denied), a file the drive
// has no room for (DiskFull, found before the file is touched); the result
// names it. Writes
// the per-file diagnostics to the install log. Any thread; no state. With
// `control`, the tree is counted before the first file and every file is
// reported there; a stop request ends the copy before the next file with
// `cancelled` set (what was copied stays until UndoCopy).
CCopyResult CopyTree(const std::wstring& source, const std::wstring& target, CCopyControl* control = nullptr) noexcept;

// Takes away what `copy` created: its new files (a read-only attribute
// cleared first), then its new folders, deepest first, each only while it is
// empty. Files that were there before the copy, replaced or not, stay. True
// when everything created is gone; what could not go is logged.
bool UndoCopy(const CCopyResult& copy) noexcept;
