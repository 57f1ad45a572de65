// The clean-up batch file: what the running uninstaller cannot delete (its own
// file, files still locked) is listed in a small batch file that waits a few
// seconds, deletes those entries, then itself and the folder it was written
// to. That folder is a fresh one that only Administrators and SYSTEM may
// change (the batch runs elevated and the interpreter reads each line only
// when it reaches it), and the batch is started hidden by its full path
// with System32 as its current folder.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/SystemTool.h"

#include <functional>
#include <string>

// Echo requests of the batch's delay line ("<System32>\ping.exe 127.0.0.1 -n
// 5 "): about four seconds for the uninstaller to exit and free its file.
inline constexpr int kDefaultPingCount = 5;

enum class BatchEntryKind {
    Folder = 0,  // removed with its tree: " rd /s /q "<path>" > nul "
    File = 1,    // " del /f "<path>" > nul " (read-only files too)
    Link = 2,    // junction or folder link, removed as a link only: " rd "<path>" > nul "
};

// A path as the batch names it: bytes in `codePage` with every "%" doubled.
// When the long path has a character the code page cannot hold, its short
// (8.3) form is used instead. False (text untouched) when neither fits.
bool BatchPathText(const std::wstring& path, UINT codePage, std::string& text) noexcept;

// The text of one clean-up batch, built line by line. The text is bytes in the
// code page the command interpreter reads batch files in (the OEM code page by
// default); it never holds a NUL byte.
class CCleanupBatch {
public:
    // `systemFolder` is where the delay line's ping.exe is named from (the
    // real System32 unless a test gives another).
    explicit CCleanupBatch(UINT codePage = ::GetOEMCP(), int pingCount = kDefaultPingCount,
                           const std::wstring& systemFolder = SystemFolder()) noexcept;

    // Appends the line for one leftover entry; the first entry is preceded by
    // the delay line, which names ping.exe by its quoted full path. False
    // (text unchanged) when the path, or for the first entry the path of
    // ping.exe, cannot be written in the code page.
    bool AddEntry(const std::wstring& path, BatchEntryKind kind) noexcept;

    // Ends the batch, before it deletes itself, with a plain " rd "<folder>"
    // > nul ": without /s the interpreter removes the folder only when
    // nothing is left in it, so a file that could not be deleted keeps it.
    // False (nothing changed) when the path cannot be written in the code page.
    bool RemoveFolderWhenEmpty(const std::wstring& folder) noexcept;

    // Ends the last line, after the batch's deletion of itself, with the
    // removal of the folder it was written to: " > nul & rd "<folder>" >
    // nul" (one line: the interpreter has read it whole before the file
    // goes). False (nothing changed) when the path cannot be written.
    bool RemoveOwnFolderAtEnd(const std::wstring& folder) noexcept;

    // True once an entry has been added (the delay line is in place).
    bool HasEntries() const noexcept { return m_bStarted; }

    // The lines so far (no last line): CR LF before every line but the first.
    const std::string& Text() const noexcept { return m_strText; }

    // The whole file: the lines so far, the folder line of
    // RemoveFolderWhenEmpty if any, and the last line, which deletes the
    // batch by its full path `selfPath` (or, when that path cannot be written
    // in the code page, by the interpreter's own name for it, "%~f0"), and
    // then its folder when RemoveOwnFolderAtEnd was called. No line break and
    // no NUL after it. False (text untouched) when memory runs out.
    bool Finish(const std::wstring& selfPath, std::string& text) const noexcept;

private:
    UINT m_nCodePage;
    int m_nPingCount;
    std::wstring m_strPingProgram;
    std::string m_strText;
    std::string m_strEmptyFolderLine;
    std::string m_strOwnFolderTail;
    bool m_bStarted = false;
};

// Adds one line per entry left in `folder`, in the order the folder lists
// them: "rd /s /q" for a folder, "del /f" for a file, a plain "rd" for a link.
// A leftover folder that holds a link somewhere below is not removed with
// "rd /s /q" (the interpreter may follow the link): its entries are listed
// the same way, followed by a plain "rd" of the folder. Entries whose path the
// batch cannot name are left out. Returns the number of entries added.
int AddFolderToBatch(const std::wstring& folder, CCleanupBatch& batch) noexcept;

// The file name of the batch in its folder.
inline constexpr wchar_t kCleanupBatchName[] = L"1.bat";

// Where batch folders are made: the Windows folder's "Temp"
// (GetSystemWindowsDirectoryW), without a trailing backslash; empty when the
// system does not tell it.
std::wstring CleanupBatchRoot() noexcept;

// Creates a new batch folder "TavrinIP-cleanup-<process id>-<random>" in
// CleanupBatchRoot() with the protected DACL (CreateProtectedFolder) and,
// in it, a new file kCleanupBatchName (CREATE_NEW), which is kept only when
// the system names it at exactly that path. Then asks `makeText` for the
// batch's text, which may name the file (its first argument) and its folder,
// and writes it. False (batchPath untouched, nothing left behind) when no
// file could be made or written, or `makeText` returned false.
using CleanupBatchTextMaker = std::function<bool(const std::wstring& batchPath, std::string& text)>;
bool WriteCleanupBatchFile(const CleanupBatchTextMaker& makeText, std::wstring& batchPath) noexcept;

// Builds the batch text for what is left in `productFolder`, ending with the
// removal of `productFolder` itself when it is then empty and with the
// removal of the batch's own folder, writes it (WriteCleanupBatchFile) and
// returns its path.
// False (batchPath untouched) when the file cannot be created.
bool WriteCleanupBatch(const std::wstring& productFolder, int pingCount, std::wstring& batchPath) noexcept;

// Starts the batch hidden through System32's command interpreter
// ("cmd.exe /d /v:off /c": no AutoRun commands, no delayed expansion), by
// its full path, with System32 as current directory, and does not wait for
// it. When `process` is not null it receives the interpreter's process
// handle (the caller owns it). False when it cannot be started.
bool StartCleanupBatchFile(const std::wstring& batchPath, HANDLE* process = nullptr) noexcept;

// The end of the removal: writes the batch for what is left in
// `productFolder` and starts it hidden. False when the batch file could not
// be created (nothing is started then); a failed start is not reported.
bool StartCleanupBatch(const std::wstring& productFolder, int pingCount = kDefaultPingCount) noexcept;
