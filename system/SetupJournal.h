// The journal of a setup transaction: every change an install makes is
// written here before it is made, so that a failure, a stop or a crash can
// be undone. The journal lives in a fresh transaction folder of its own
// (beside the product folder, on its volume, only administrators can write
// it); a machine-wide registry value names it, so that the next start of
// either program finds a journal that a dead run left and finishes its
// rollback before anything else.
//
// File format (UTF-8 text, one record a line, fields separated by a TAB,
// `%`, TAB, CR and LF inside a field written as %25, %09, %0D, %0A):
//   TavrinIP setup journal 1
//   begin    <product folder>  <transaction folder>
//   folder   <path>                       a folder this run creates
//   replace  <relative path>              the product's file moves to rollback\<rel>, the new one comes in
//   create   <relative path>              a file that was not there comes in from staging\<rel>
//   regkey   <HKLM|HKCU> <subkey> <0|1>   a key about to be written; 1: it existed, and the regvalue
//                                         records after it hold every value it had
//   regvalue <HKLM|HKCU> <subkey> <name> <0|1> <type> <hex data>
//   shortcut <path> <backup path or "-">    the shortcut file; one that was there moves to the backup
//                                         path beside it (same folder, same volume) first
//   commit                                the install is complete: nothing is undone any more
// A line without its line feed (a record cut short by a crash) is ignored;
// the change it announced was never made.
#pragma once

#include "system/UniqueHandle.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Values never change; add new ones at the end.
enum class JournalRecordKind {
    Begin = 0,
    Folder = 1,
    Replace = 2,
    Create = 3,
    RegistryKey = 4,
    RegistryValue = 5,
    Shortcut = 6,
    Commit = 7,
    // The whole staged tree renamed to be a product folder that did not
    // exist: one rename instead of one for each file.
    PlacedFolder = 8,
};

struct CJournalRecord {
    JournalRecordKind kind = JournalRecordKind::Begin;
    std::wstring path;          // begin, placedfolder: product folder; folder, shortcut: the path; replace, create: relative path
    std::wstring second;        // begin: transaction folder; shortcut: backup path ("" when none was there)
    HKEY root = nullptr;        // regkey, regvalue: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    std::wstring subkey;        // regkey, regvalue
    std::wstring name;          // regvalue
    bool existed = false;       // regkey, regvalue: it was there before this run
    DWORD type = REG_NONE;      // regvalue: its type before
    std::vector<BYTE> data;     // regvalue: its data before
};

// Where the next start looks for a journal left by a run that died.
inline constexpr wchar_t kSetupJournalKey[] = L"SOFTWARE\\TavrinIP\\Setup";
inline constexpr wchar_t kSetupJournalValue[] = L"Journal";
// Folders made for the transaction folder (its missing parents), written
// before they are made: the journal inside cannot name them in time.
inline constexpr wchar_t kSetupJournalFoldersValue[] = L"CreatedFolders";
// "<process id> <creation time>" of the run: a journal whose process still
// runs is under way, not interrupted, and is never touched by another.
inline constexpr wchar_t kSetupJournalOwnerValue[] = L"Owner";

// The transaction folder's parts.
inline constexpr wchar_t kJournalFileName[] = L"journal";
inline constexpr wchar_t kStagingFolderName[] = L"staging";
inline constexpr wchar_t kRollbackFolderName[] = L"rollback";

// Called before every change the journal announces, with a short name of
// the change; tests end the process there to play a crash. Null in the
// programs.
using JournalCheckpoint = std::function<void(const wchar_t* where)>;

// One open transaction. Not thread-safe: the install worker owns it.
class CSetupJournal {
public:
    CSetupJournal() = default;
    // Closes the journal file; undoes nothing (a crash does not either).
    ~CSetupJournal();
    CSetupJournal(const CSetupJournal&) = delete;
    CSetupJournal& operator=(const CSetupJournal&) = delete;

    // Makes a fresh transaction folder beside `productFolder` (no trailing
    // backslash), only administrators may write it, names it in the
    // registry, and writes the begin record. A dead run's journal is undone
    // first; a live one's (another setup at work) refuses with
    // ERROR_INSTALL_ALREADY_RUNNING. False, after a log line and with
    // nothing left behind, when any of it fails; GetLastError holds why.
    bool Begin(const std::wstring& productFolder, const JournalCheckpoint& checkpoint = nullptr) noexcept;

    bool IsOpen() const noexcept { return m_file.valid(); }
    const std::wstring& ProductFolder() const noexcept { return m_strProductFolder; }
    const std::wstring& TransactionFolder() const noexcept { return m_strTransactionFolder; }
    std::wstring StagingFolder() const { return m_strTransactionFolder + L"\\" + kStagingFolderName; }
    std::wstring RollbackFolder() const { return m_strTransactionFolder + L"\\" + kRollbackFolderName; }

    // Appends a record; with `flush`, it is on the disk before this returns
    // (a commit point). False when it could not be written: the change it
    // announces must then not be made.
    bool Append(const CJournalRecord& record, bool flush) noexcept;
    bool Flush() noexcept;

    // The change announced next: the test hook, then nothing.
    void Checkpoint(const wchar_t* where) const;

    // Records the registry value's present state (regvalue) before it is written.
    bool RecordRegistryValue(HKEY root, const std::wstring& subkey, const std::wstring& name) noexcept;
    // Records a key and every value it holds (regkey + regvalue) before it is written.
    bool RecordRegistryKey(HKEY root, const std::wstring& subkey) noexcept;

    // Writes "commit" and makes it durable: from here the run is complete.
    bool Commit() noexcept;
    // After Commit: deletes the transaction folder and the registry value.
    // What cannot go is logged; the next start tries again.
    void Finish() noexcept;
    // Undoes every announced change, newest first, then removes the
    // transaction as Finish does. True when everything came back.
    bool RollBack() noexcept;

private:
    void Release() noexcept;

    std::wstring m_strProductFolder;
    std::wstring m_strTransactionFolder;
    CUniqueFileHandle m_file;
    std::vector<CJournalRecord> m_records;
    std::vector<std::wstring> m_createdParents;
    JournalCheckpoint m_checkpoint;
    bool m_bCommitted = false;
    bool m_bCounted = false;  // counted among this process's open journals
};

// Outcome of RecoverInterruptedSetup. Values never change.
enum class SetupRecovery {
    NothingToDo = 0,
    RolledBack = 1,     // a dead run's changes were undone: the machine is as before it
    Completed = 2,      // a dead run had committed: only its leftovers were removed
    Incomplete = 3,     // something could not be undone; logged, tried again next start
};

// True when a dead run's journal is named in the registry (one whose
// process still runs is not interrupted).
bool HasInterruptedSetup() noexcept;

// Finishes what a dead run left: replays its journal backwards (or, after
// its commit, only clears up). Any thread; does not show anything.
SetupRecovery RecoverInterruptedSetup() noexcept;

// Journal text: for tests and the recovery.
std::string JournalRecordLine(const CJournalRecord& record);
bool ParseJournal(const std::string& text, std::vector<CJournalRecord>& records) noexcept;

// Undoes `records` newest first (what RollBack and the recovery do). True
// when everything came back; what could not is logged.
bool UndoJournalRecords(const std::vector<CJournalRecord>& records) noexcept;
