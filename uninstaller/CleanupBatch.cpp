// Building, writing and starting the self-deleting clean-up batch file.
#include "uninstaller/CleanupBatch.h"

#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/SystemTool.h"
#include "system/UniqueHandle.h"

#include <vector>

namespace {

// Pieces of every entry line; the line ends in a blank as it always has.
constexpr char kLineBreak[] = "\r\n";
constexpr char kFolderOpening[] = " rd /s /q \"";
constexpr char kFileOpening[] = " del /f /a \"";
constexpr char kLinkOpening[] = " rd \"";
constexpr char kLineClosing[] = "\" > nul ";
constexpr char kLastLineOpening[] = " del \"";

// Converts without any replacement character: a "?" in a path would be a
// wildcard for "del".
bool EncodeExactly(const std::wstring& text, UINT codePage, std::string& bytes) {
    if (text.empty()) {
        bytes.clear();
        return true;
    }
    BOOL usedDefault = FALSE;
    const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, utf ? nullptr : &usedDefault);
    if (size <= 0 || usedDefault) return false;
    std::string result(static_cast<size_t>(size), '\0');
    if (::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), result.data(), size,
                              nullptr, utf ? nullptr : &usedDefault) != size ||
        usedDefault) {
        return false;
    }
    // The conversion must come back to the same text, or the batch would name
    // another file.
    const int back = ::MultiByteToWideChar(codePage, 0, result.data(), size, nullptr, 0);
    std::wstring roundTrip(static_cast<size_t>(back > 0 ? back : 0), L'\0');
    if (back <= 0 || ::MultiByteToWideChar(codePage, 0, result.data(), size, roundTrip.data(), back) != back ||
        roundTrip != text) {
        return false;
    }
    bytes.swap(result);
    return true;
}

std::string DoublePercents(const std::string& bytes) {
    std::string escaped;
    escaped.reserve(bytes.size());
    for (char c : bytes) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

std::wstring ShortPathOf(const std::wstring& path) {
    const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return std::wstring();
    std::vector<wchar_t> buffer(size + 1, L'\0');
    const DWORD length = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::wstring();
    return std::wstring(buffer.data(), length);
}

struct FolderEntry {
    std::wstring name;
    DWORD attributes;
};

// The entries of `folder` in the order the file system lists them.
std::vector<FolderEntry> ListFolder(const std::wstring& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(
        ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find) return entries;
    do {
        if (::lstrcmpW(entry.cFileName, L".") == 0 || ::lstrcmpW(entry.cFileName, L"..") == 0) continue;
        entries.push_back({entry.cFileName, entry.dwFileAttributes});
    } while (::FindNextFileW(find.get(), &entry));
    return entries;
}

// True when a link lies anywhere below the real folder `folder`.
bool HoldsLink(const std::wstring& folder, int depth) {
    if (depth > 64) return true;  // too deep to be sure: treat it as unsafe
    for (const FolderEntry& entry : ListFolder(folder)) {
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && HoldsLink(folder + L"\\" + entry.name, depth + 1)) {
            return true;
        }
    }
    return false;
}

int AddFolderEntries(const std::wstring& folder, CCleanupBatch& batch, int depth) {
    int added = 0;
    for (const FolderEntry& entry : ListFolder(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            added += batch.AddEntry(path, (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) ? BatchEntryKind::Link
                                                                                        : BatchEntryKind::File);
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!HoldsLink(path, depth + 1)) {
                added += batch.AddEntry(path, BatchEntryKind::Folder);
            } else if (depth < 64) {
                added += AddFolderEntries(path, batch, depth + 1);
                // Emptied by the lines above; a plain "rd" removes it then.
                added += batch.AddEntry(path, BatchEntryKind::Link);
            }
        } else {
            added += batch.AddEntry(path, BatchEntryKind::File);
        }
    }
    return added;
}

}  // namespace

bool BatchPathText(const std::wstring& path, UINT codePage, std::string& text) noexcept {
    try {
        std::string bytes;
        if (!EncodeExactly(path, codePage, bytes)) {
            const std::wstring shortPath = ShortPathOf(path);
            if (shortPath.empty() || !EncodeExactly(shortPath, codePage, bytes)) return false;
        }
        text = DoublePercents(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

CCleanupBatch::CCleanupBatch(UINT codePage, int pingCount) noexcept
    : m_nCodePage(codePage), m_nPingCount(pingCount > 0 ? pingCount : 1) {}

bool CCleanupBatch::AddEntry(const std::wstring& path, BatchEntryKind kind) noexcept {
    try {
        std::string pathText;
        if (!BatchPathText(path, m_nCodePage, pathText)) return false;
        std::string line;
        if (!m_bStarted) line = "ping 127.0.0.1 -n " + std::to_string(m_nPingCount) + " ";
        line += kLineBreak;
        line += kind == BatchEntryKind::Folder ? kFolderOpening
                : kind == BatchEntryKind::Link ? kLinkOpening
                                               : kFileOpening;
        line += pathText;
        line += kLineClosing;
        m_strText += line;
        m_bStarted = true;
        return true;
    } catch (...) {
        return false;
    }
}

bool CCleanupBatch::RemoveFolderWhenEmpty(const std::wstring& folder) noexcept {
    try {
        std::string pathText;
        if (!BatchPathText(folder, m_nCodePage, pathText)) return false;
        m_strEmptyFolderLine = std::string(kLineBreak) + kLinkOpening + pathText + kLineClosing;
        return true;
    } catch (...) {
        return false;
    }
}

bool CCleanupBatch::Finish(const std::wstring& selfPath, std::string& text) const noexcept {
    try {
        std::string selfText;
        if (!BatchPathText(selfPath, m_nCodePage, selfText)) selfText = "%~f0";
        text = m_strText + m_strEmptyFolderLine + kLineBreak + kLastLineOpening + selfText + "\"";
        return true;
    } catch (...) {
        return false;
    }
}

int AddFolderToBatch(const std::wstring& folder, CCleanupBatch& batch) noexcept {
    try {
        return AddFolderEntries(folder, batch, 0);
    } catch (...) {
        return 0;
    }
}

namespace {

// Creates a new, empty batch file in the temp folder under a name no file has.
bool CreateUniqueBatchFile(CUniqueFileHandle& file, std::wstring& batchPath) {
    const std::wstring folder = TempFolderPath();
    if (folder.empty()) return false;
    const std::wstring prefix = folder + L"\\TavrinIP-cleanup-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring path = prefix + std::to_wstring(attempt) + L".bat";
        // CREATE_NEW: an existing file of that name is never overwritten.
        file.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            batchPath = path;
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            LogDiagnostic(L"CreateFileW failed for the clean-up batch " + path + L": " + SystemReasonText(error) +
                          L"\n");
            return false;
        }
    }
    return false;
}

bool WriteAll(CUniqueFileHandle& file, const std::wstring& path, const std::string& text) {
    DWORD written = 0;
    if (::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size()) {
        return true;
    }
    LogDiagnostic(L"WriteFile failed for the clean-up batch " + path + L": " + SystemReasonText(::GetLastError()) +
                  L"\n");
    file.reset();
    ::DeleteFileW(path.c_str());
    return false;
}

}  // namespace

bool WriteCleanupBatchFile(const std::string& text, std::wstring& batchPath) noexcept {
    try {
        CUniqueFileHandle file;
        std::wstring path;
        if (!CreateUniqueBatchFile(file, path) || !WriteAll(file, path, text)) return false;
        batchPath = path;
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteCleanupBatch(const std::wstring& productFolder, int pingCount, std::wstring& batchPath) noexcept {
    try {
        CCleanupBatch batch(::GetOEMCP(), pingCount);
        const int leftovers = AddFolderToBatch(productFolder, batch);
        if (!batch.RemoveFolderWhenEmpty(productFolder)) {
            LogDiagnostic(L"The clean-up batch cannot name " + productFolder + L": the folder stays\n");
        }
        // The last line names the file itself, so the file is made first.
        CUniqueFileHandle file;
        std::wstring path;
        if (!CreateUniqueBatchFile(file, path)) return false;
        std::string text;
        if (!batch.Finish(path, text)) {
            file.reset();
            ::DeleteFileW(path.c_str());
            return false;
        }
        if (!WriteAll(file, path, text)) return false;
        AppendToDiagnosticLog(L"Wrote the clean-up batch " + path + L" for " + std::to_wstring(leftovers) +
                              L" leftovers in " + productFolder);
        batchPath = path;
        return true;
    } catch (...) {
        return false;
    }
}

bool StartCleanupBatchFile(const std::wstring& batchPath, HANDLE* process) noexcept {
    try {
        // /d: no AutoRun commands; the outer quotes are the interpreter's own
        // (it strips the first and the last), the inner ones keep the path whole.
        const std::wstring folder = TempFolderPath();
        CToolStart how;
        how.workingFolder = folder.empty() ? nullptr : folder.c_str();
        how.process = process;
        how.failureFormat = "CreateProcessW failed for the clean-up batch: error %d\n";
        return StartSystemTool(L"cmd", L"/d /c \"\"" + batchPath + L"\"\"", how) == 0;
    } catch (...) {
        return false;
    }
}

bool StartCleanupBatch(const std::wstring& productFolder, int pingCount) noexcept {
    std::wstring batchPath;
    if (!WriteCleanupBatch(productFolder, pingCount, batchPath)) return false;
    const bool started = StartCleanupBatchFile(batchPath);
    try {
        AppendToDiagnosticLog((started ? L"Started the clean-up batch " : L"Could not start the clean-up batch ") +
                              batchPath);
    } catch (...) {
    }
    return true;
}
