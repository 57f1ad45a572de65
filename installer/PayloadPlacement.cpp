// Placing the staged tree; see PayloadPlacement.h.
#include "installer/PayloadPlacement.h"

#include "system/DiagnosticLog.h"
#include "system/FolderSecurity.h"
#include "system/FolderTree.h"
#include "system/PathText.h"

#include <set>
#include <vector>

namespace {

bool Fail(CPlacementResult& result, CopyFailure failure, const wchar_t* api, const std::wstring& path, DWORD error) {
    LogApiFailure(api, path, error);
    return RecordCopyFailure(result, failure, api, path, error);
}

// A product file that cannot be moved aside or in: one held by another
// program is the user's to close; anything else is a plain write failure.
CopyFailure MoveFailureOf(DWORD error) {
    const bool heldByAnother = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                               error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
    return heldByAnother ? CopyFailure::FileNotReplaced : CopyFailure::FileNotWritten;
}

bool PlaceFolder(CSetupJournal& journal, CPlacementResult& result) {
    const std::wstring& product = journal.ProductFolder();
    const DWORD attributes = ::GetFileAttributesW(product.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return Fail(result, CopyFailure::FolderNotMade, L"CreateDirectoryW", product, ERROR_DIRECTORY);
        // A folder outside Program Files inherits what its drive root lets
        // everyone do; the programs run from here later, elevated.
        if (FolderLetsUsersWrite(product) && !ProtectExistingFolder(product))
            LogDiagnostic(L"the product folder could not be protected: " + SystemReasonText(::GetLastError()) + L"\n");
        return true;
    }
    CJournalRecord record;
    record.kind = JournalRecordKind::Folder;
    record.path = product;
    journal.Checkpoint(L"product folder");
    if (!journal.Append(record, true)) return Fail(result, CopyFailure::FileNotWritten, L"WriteFile", journal.TransactionFolder(), ::GetLastError());
    if (!CreateProtectedFolder(product)) return Fail(result, CopyFailure::FolderNotMade, L"CreateDirectoryW", product, ::GetLastError());
    return true;
}

// A product folder that does not exist yet takes the whole staged tree in
// one rename (the staging folder was made with the product folder's
// protection). The record goes first: a crash after the rename finds it.
// False when the rename was refused: the caller then places file by file.
bool PlaceWholeFolder(CSetupJournal& journal, const CStagingResult& staged, CPlacementResult& result) {
    const std::wstring& product = journal.ProductFolder();
    if (::GetFileAttributesW(product.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    CJournalRecord record;
    record.kind = JournalRecordKind::PlacedFolder;
    record.path = product;
    if (!journal.Append(record, true)) return false;
    journal.Checkpoint(L"move the staged folder in");
    if (!::MoveFileExW(journal.StagingFolder().c_str(), product.c_str(), 0)) {
        LogApiFailure(L"MoveFileExW", journal.StagingFolder(), ::GetLastError());
        LogDiagnostic(L"placing the files one by one\n");
        return false;
    }
    result.ok = true;
    result.filesCreated = static_cast<unsigned>(staged.stagedFiles.size());
    return true;
}

}  // namespace

CPlacementResult PlacePayload(CSetupJournal& journal, const CStagingResult& staged) noexcept {
    CPlacementResult result;
    try {
        if (PlaceWholeFolder(journal, staged, result)) {
            LogDiagnostic(L"placed " + std::to_wstring(result.filesCreated) + L" files, 0 replaced\n");
            return result;
        }
        if (!PlaceFolder(journal, result)) return result;
        const std::wstring product = journal.ProductFolder() + L"\\";
        const std::wstring staging = journal.StagingFolder() + L"\\";
        const std::wstring rollback = journal.RollbackFolder();

        // The plan, decided by looking at the product folder: a file counts
        // as this run's own only when nothing was at its name.
        std::vector<CJournalRecord> plan;
        std::vector<std::wstring> newFolders;
        std::set<std::wstring> seenFolders;
        for (const std::wstring& file : staged.stagedFiles) {
            size_t slash = file.find(L'\\');
            while (slash != std::wstring::npos) {
                const std::wstring folder = file.substr(0, slash);
                if (seenFolders.insert(FoldedPathText(folder)).second) {
                    const DWORD attributes = ::GetFileAttributesW((product + folder).c_str());
                    if (attributes == INVALID_FILE_ATTRIBUTES) {
                        newFolders.push_back(folder);
                        CJournalRecord record;
                        record.kind = JournalRecordKind::Folder;
                        record.path = product + folder;
                        plan.push_back(record);
                    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                               (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                        // A file or a link where the package has a folder:
                        // nothing goes through it.
                        Fail(result, CopyFailure::FolderNotMade, L"CreateDirectoryW", product + folder, ERROR_DIRECTORY);
                        return result;
                    }
                }
                slash = file.find(L'\\', slash + 1);
            }
            CJournalRecord record;
            record.kind = ::GetFileAttributesW((product + file).c_str()) == INVALID_FILE_ATTRIBUTES
                              ? JournalRecordKind::Create
                              : JournalRecordKind::Replace;
            record.path = file;
            plan.push_back(record);
        }
        journal.Checkpoint(L"placement plan");
        for (const CJournalRecord& record : plan)
            if (!journal.Append(record, false)) {
                Fail(result, CopyFailure::FileNotWritten, L"WriteFile", journal.TransactionFolder(), ::GetLastError());
                return result;
            }
        // One commit point for the whole plan: every move below is covered.
        if (!journal.Flush()) {
            Fail(result, CopyFailure::FileNotWritten, L"FlushFileBuffers", journal.TransactionFolder(), ::GetLastError());
            return result;
        }

        for (const std::wstring& folder : newFolders) {
            journal.Checkpoint(L"product subfolder");
            if (!::CreateDirectoryW((product + folder).c_str(), nullptr)) {
                Fail(result, CopyFailure::FolderNotMade, L"CreateDirectoryW", product + folder, ::GetLastError());
                return result;
            }
        }
        std::set<std::wstring> rollbackFolders;
        for (const CJournalRecord& record : plan) {
            if (record.kind == JournalRecordKind::Folder) continue;
            const std::wstring target = product + record.path;
            if (record.kind == JournalRecordKind::Replace) {
                const std::wstring saved = rollback + L"\\" + record.path;
                std::wstring failedFolder;
                if (!CreateParentFoldersBelow(rollback, record.path, rollbackFolders, failedFolder)) {
                    Fail(result, CopyFailure::FolderNotMade, L"CreateDirectoryW", rollback + L"\\" + failedFolder, ::GetLastError());
                    return result;
                }
                journal.Checkpoint(L"move aside");
                // A file held open by another program refuses the rename:
                // the install stops here and everything comes back.
                if (!::MoveFileExW(target.c_str(), saved.c_str(), 0)) {
                    const DWORD error = ::GetLastError();
                    Fail(result, MoveFailureOf(error), L"MoveFileExW", target, error);
                    return result;
                }
                ++result.filesReplaced;
            } else {
                ++result.filesCreated;
            }
            journal.Checkpoint(L"move in");
            // Never replacing: whatever appeared at the name since the plan
            // is not ours to overwrite.
            if (!::MoveFileExW((staging + record.path).c_str(), target.c_str(), 0)) {
                const DWORD error = ::GetLastError();
                Fail(result, MoveFailureOf(error), L"MoveFileExW", target, error);
                return result;
            }
        }
        result.ok = true;
        LogDiagnostic(L"placed " + std::to_wstring(result.filesCreated + result.filesReplaced) + L" files, " +
                      std::to_wstring(result.filesReplaced) + L" replaced\n");
        return result;
    } catch (...) {
        Fail(result, CopyFailure::OutOfMemory, L"PlacePayload", journal.ProductFolder(), ERROR_NOT_ENOUGH_MEMORY);
        return result;
    }
}
