// Building, writing and starting the self-deleting clean-up batch file.
#include "uninstaller/CleanupBatch.h"

#include "system/DiagnosticLog.h"
#include "system/FolderHandle.h"
#include "system/FolderSecurity.h"
#include "system/FolderTree.h"
#include "system/PathText.h"
#include "system/SystemTool.h"
#include "system/UniqueHandle.h"

#include <cwchar>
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

// The entries of `folder` in the order the file system lists them; what
// could be read when the listing fails part way.
std::vector<CFolderEntry> EntriesOf(const std::wstring& folder) {
    return ListFolder(folder, ListingSkip::DotAndDotDot).entries;
}

// How deep below the product folder the batch looks for links. Deeper than
// any product tree; a folder below this depth counts as holding one.
constexpr int kMaxLinkSearchDepth = 64;

// What an entry is, judged on a handle opened on the entry itself.
enum class EntryNature {
    Plain = 0,     // a file or folder at exactly its path
    Link = 1,      // a link the system opens as itself: del or rd remove the link
    Resolved = 2,  // a link the system follows even when asked not to (Wine's
                   // host links): del and rd would delete its target
};

EntryNature NatureOf(const std::wstring& path, DWORD listedAttributes) {
    // Attributes only: no sharing mode of another opener refuses this.
    CUniqueFileHandle opened(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
    if (!opened) {
        return (listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryNature::Link : EntryNature::Plain;
    }
    // The attributes alone: GetFileInformationByHandle would also ask for
    // the volume, 0.7 ms an entry under Wine.
    FILE_BASIC_INFO information{};
    if (::GetFileInformationByHandleEx(opened.get(), FileBasicInfo, &information, sizeof(information)) &&
        (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return EntryNature::Link;
    }
    const std::wstring openedPath = FinalPathOfHandle(opened.get());
    if (openedPath.empty() || !SamePathText(openedPath, NormalizedPath(path))) return EntryNature::Resolved;
    return EntryNature::Plain;
}

void LogLeftOut(const std::wstring& path) {
    LogDiagnostic(L"The clean-up batch leaves out " + path +
                  L": a link this system follows on deletion, whose target is not ours\n");
}

// True when a link lies anywhere below the real folder `folder`.
bool HoldsLink(const std::wstring& folder, int depth) {
    if (depth > kMaxLinkSearchDepth) return true;  // too deep to be sure: treat it as unsafe
    for (const CFolderEntry& entry : EntriesOf(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        if (NatureOf(path, entry.attributes) != EntryNature::Plain) return true;
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && HoldsLink(path, depth + 1)) return true;
    }
    return false;
}

int AddFolderEntries(const std::wstring& folder, CCleanupBatch& batch, int depth) {
    int added = 0;
    for (const CFolderEntry& entry : EntriesOf(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        const EntryNature nature = NatureOf(path, entry.attributes);
        if (nature == EntryNature::Resolved) {
            LogLeftOut(path);
        } else if (nature == EntryNature::Link || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            added += batch.AddEntry(path, (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) ? BatchEntryKind::Link
                                                                                        : BatchEntryKind::File);
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!HoldsLink(path, depth + 1)) {
                added += batch.AddEntry(path, BatchEntryKind::Folder);
            } else if (depth < kMaxLinkSearchDepth) {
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

CCleanupBatch::CCleanupBatch(UINT codePage, int pingCount, const std::wstring& systemFolder) noexcept
    : m_nCodePage(codePage), m_nPingCount(pingCount > 0 ? pingCount : 1) {
    try {
        // The interpreter would look a bare "ping" up in its current folder
        // and along PATH first; the full path is the only one it runs.
        if (!systemFolder.empty()) m_strPingProgram = systemFolder + L"\\ping.exe";
    } catch (...) {
        m_strPingProgram.clear();
    }
}

bool CCleanupBatch::AddEntry(const std::wstring& path, BatchEntryKind kind) noexcept {
    try {
        std::string pathText;
        if (!BatchPathText(path, m_nCodePage, pathText)) return false;
        std::string line;
        if (!m_bStarted) {
            std::string pingText;
            if (m_strPingProgram.empty() || !BatchPathText(m_strPingProgram, m_nCodePage, pingText)) return false;
            line = "\"" + pingText + "\" 127.0.0.1 -n " + std::to_string(m_nPingCount) + " ";
        }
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

bool CCleanupBatch::RemoveOwnFolderAtEnd(const std::wstring& folder) noexcept {
    try {
        std::string pathText;
        if (!BatchPathText(folder, m_nCodePage, pathText)) return false;
        m_strOwnFolderTail = "\" > nul & rd \"" + pathText + "\" > nul";
        return true;
    } catch (...) {
        return false;
    }
}

bool CCleanupBatch::Finish(const std::wstring& selfPath, std::string& text) const noexcept {
    try {
        std::string selfText;
        if (!BatchPathText(selfPath, m_nCodePage, selfText)) selfText = "%~f0";
        text = m_strText + m_strEmptyFolderLine + kLineBreak + kLastLineOpening + selfText +
               (m_strOwnFolderTail.empty() ? std::string("\"") : m_strOwnFolderTail);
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

std::wstring CleanupBatchRoot() noexcept {
    try {
        // Not the user's %TEMP%: a standard program of the user may write
        // there, and name the batch's folder in advance. The Windows temp
        // folder lets standard users make new entries but not change or
        // remove another's, and the batch's own folder lets them in not at
        // all. %ProgramData% would do the same; this one is where the system
        // itself keeps elevated scratch files.
        const std::wstring folder = TrimSeparators(TextOfGrowingBuffer(
            [](wchar_t* buffer, DWORD size) { return ::GetSystemWindowsDirectoryW(buffer, size); }));
        return folder.empty() ? folder : folder + L"\\Temp";
    } catch (...) {
        return std::wstring();
    }
}

namespace {

// Attempts at a folder name no one has taken; each gets a new random part.
constexpr int kFolderAttempts = 16;

// The random part: 16 hexadecimal digits of a GUID and the terminator.
constexpr size_t kRandomPartChars = 17;

// A random part for the folder's name, so that no one can make the name
// before us to keep the batch from being written.
std::wstring RandomNamePart() {
    GUID guid{};
    if (FAILED(::CoCreateGuid(&guid))) return std::to_wstring(::GetTickCount());
    wchar_t text[kRandomPartChars] = {};
    std::swprintf(text, kRandomPartChars, L"%08lx%04x%04x", static_cast<unsigned long>(guid.Data1), guid.Data2,
                  guid.Data3);
    return text;
}

// A new protected folder for one batch; false when none could be made.
bool CreateBatchFolder(std::wstring& folder) {
    const std::wstring root = CleanupBatchRoot();
    if (root.empty()) return false;
    const std::wstring prefix = root + L"\\TavrinIP-cleanup-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const std::wstring path = prefix + RandomNamePart();
        if (CreateProtectedFolder(path)) {
            folder = path;
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            LogApiFailure(L"CreateDirectoryW", L"the clean-up batch's folder " + path, error);
            return false;
        }
    }
    LogDiagnostic(L"No free name for the clean-up batch's folder in " + root + L"\n");
    return false;
}

// The batch file in the fresh folder: CREATE_NEW, and kept only when the
// handle is on that very path (nothing in between was swapped for a link).
bool CreateBatchFileIn(const std::wstring& folder, CUniqueFileHandle& file, std::wstring& batchPath) {
    const std::wstring path = folder + L"\\" + kCleanupBatchName;
    file.reset(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        LogApiFailure(L"CreateFileW", L"the clean-up batch " + path, ::GetLastError());
        return false;
    }
    const std::wstring opened = FinalPathOfHandle(file.get());
    if (opened.empty() || !SamePathText(opened, NormalizedPath(path))) {
        LogDiagnostic(L"The clean-up batch " + path + L" was opened as " + opened + L": refused\n");
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
        file.reset();
        return false;
    }
    batchPath = path;
    return true;
}

bool WriteAll(CUniqueFileHandle& file, const std::wstring& path, const std::string& text) {
    DWORD written = 0;
    if (::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size()) {
        return true;
    }
    LogApiFailure(L"WriteFile", L"the clean-up batch " + path, ::GetLastError());
    return false;
}

// The batch's folder and file while they are being made: both go again
// unless Keep() is called.
class CBatchInProgress {
public:
    ~CBatchInProgress() {
        if (m_bKept) return;
        if (m_file) {
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            ::SetFileInformationByHandle(m_file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
            m_file.reset();
        }
        if (!m_strFolder.empty()) ::RemoveDirectoryW(m_strFolder.c_str());
    }
    bool Create() { return CreateBatchFolder(m_strFolder) && CreateBatchFileIn(m_strFolder, m_file, m_strPath); }
    void Keep() {
        m_bKept = true;
        m_file.reset();
    }
    const std::wstring& Path() const { return m_strPath; }
    CUniqueFileHandle& File() { return m_file; }

private:
    std::wstring m_strFolder;
    std::wstring m_strPath;
    CUniqueFileHandle m_file;
    bool m_bKept = false;
};

}  // namespace

bool WriteCleanupBatchFile(const CleanupBatchTextMaker& makeText, std::wstring& batchPath) noexcept {
    try {
        CBatchInProgress batch;
        if (!batch.Create()) return false;
        std::string text;
        if (!makeText(batch.Path(), text) || !WriteAll(batch.File(), batch.Path(), text)) return false;
        batch.Keep();
        batchPath = batch.Path();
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
        // The last line names the file and its folder, so both are made first.
        const auto makeText = [&batch](const std::wstring& path, std::string& text) {
            const std::wstring folder = ParentOf(path);
            if (!batch.RemoveOwnFolderAtEnd(folder)) {
                LogDiagnostic(L"The clean-up batch cannot name its folder " + folder + L": it stays\n");
            }
            return batch.Finish(path, text);
        };
        std::wstring written;
        if (!WriteCleanupBatchFile(makeText, written)) return false;
        AppendToDiagnosticLog(L"Wrote the clean-up batch " + written + L" for " + std::to_wstring(leftovers) +
                              L" leftovers in " + productFolder);
        batchPath = written;
        return true;
    } catch (...) {
        return false;
    }
}

bool StartCleanupBatchFile(const std::wstring& batchPath, HANDLE* process) noexcept {
    try {
        // /d: no AutoRun commands; /v:off: no "!" expansion of the paths,
        // whatever the registry says. No working folder given: System32,
        // never ours.
        const wchar_t* const switches = L"/d /v:off /c ";
        std::wstring command = switches + QuoteForCmd(L"\"" + batchPath + L"\"");
        // The batch's last line removes its folder once the file is gone. Wine's
        // interpreter keeps the file open until the batch ends, so the folder
        // is not empty yet then: "call" returns to this line after the end,
        // and its "rd" takes the folder. Only a path the interpreter reads as
        // plain text goes into the line.
        const std::wstring folder = ParentOf(batchPath);
        if (!folder.empty() && folder.find_first_of(L"%!^&|<>()\"") == std::wstring::npos &&
            batchPath.find_first_of(L"%!^&|<>()\"") == std::wstring::npos) {
            command = switches + QuoteForCmd(L"call \"" + batchPath + L"\" & rd \"" + folder + L"\"");
        }
        CToolStart how;
        how.process = process;
        how.failureFormat = "CreateProcessW failed for the clean-up batch: error %d\n";
        return StartSystemTool(L"cmd", command, how) == 0;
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
