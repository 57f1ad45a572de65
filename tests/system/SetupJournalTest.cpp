// The setup journal: its text survives any path or registry data, a record
// cut short by a crash is ignored, and undoing the records puts every file,
// registry value and shortcut back in each state a crash can leave them in.
#include "system/SetupJournal.h"

#include "system/PathText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Builds a file-side record from kind, path and second only; the registry fields keep their
// defaults, which SameRecord then also checks.
CJournalRecord Record(JournalRecordKind kind, const std::wstring& path, const std::wstring& second = L"") {
    CJournalRecord record;
    record.kind = kind;
    record.path = path;
    record.second = second;
    return record;
}

// Equality over every field a journal line can carry, registry ones included, so a file record
// that read back with a stray root, type or data would fail.
bool SameRecord(const CJournalRecord& a, const CJournalRecord& b) {
    return a.kind == b.kind && a.path == b.path && a.second == b.second && a.root == b.root &&
           a.subkey == b.subkey && a.name == b.name && a.existed == b.existed && a.type == b.type && a.data == b.data;
}

// The records hold what a tab-separated line format must survive: tabs and percent signs in names,
// CR and LF inside a path, non-ASCII paths, and raw registry data. emptyValue checks that a value
// that did not exist, with no type and no data, still round-trips.
TEST(SetupJournalText, EveryRecordKindReadsBackAsWritten) {
    CJournalRecord value;
    value.kind = JournalRecordKind::RegistryValue;
    value.root = HKEY_CURRENT_USER;
    value.subkey = L"Software\\KRVX";
    value.name = L"Install\tPlace 100%";
    value.existed = true;
    value.type = REG_SZ;
    value.data = {0x43, 0x00, 0x3a, 0x00, 0x00, 0x00, 0x0a, 0x25};
    CJournalRecord key;
    key.kind = JournalRecordKind::RegistryKey;
    key.root = HKEY_LOCAL_MACHINE;
    key.subkey = L"SOFTWARE\\x";
    CJournalRecord emptyValue = value;
    emptyValue.existed = false;
    emptyValue.type = REG_NONE;
    emptyValue.data.clear();
    const std::vector<CJournalRecord> written = {
        Record(JournalRecordKind::Begin, L"C:\\程序 100%\\Ventaro", L"C:\\程序 100%\\.Ventaro.setup-1-0"),
        Record(JournalRecordKind::Folder, L"C:\\a\r\nb"),
        Record(JournalRecordKind::Replace, L"data\\lang\\zh-CN.txt"),
        Record(JournalRecordKind::Create, L"新文件.dat"),
        Record(JournalRecordKind::PlacedFolder, L"C:\\程序\\Ventaro"),
        key,
        value,
        emptyValue,
        Record(JournalRecordKind::Shortcut, L"C:\\Desktop\\TavrinIP.lnk", L"C:\\Desktop\\TavrinIP.lnk.setup-1-0"),
        Record(JournalRecordKind::Shortcut, L"C:\\Desktop\\卸载TavrinIP.lnk"),
        Record(JournalRecordKind::Commit, L""),
    };
    // The header is written by hand, as JournalRecordLine writes only records; ParseJournal needs
    // this exact header (version 2 is refused below).
    std::string text = "TavrinIP setup journal 1\n";
    for (const CJournalRecord& record : written) text += JournalRecordLine(record);
    std::vector<CJournalRecord> read;
    ASSERT_TRUE(ParseJournal(text, read));
    ASSERT_EQ(read.size(), written.size());
    // Order matters: record i read back must equal record i written.
    for (size_t i = 0; i < written.size(); ++i) EXPECT_TRUE(SameRecord(read[i], written[i])) << "record " << i;
}

TEST(SetupJournalText, ARecordCutShortByACrashIsIgnoredAndGarbageIsRefused) {
    const std::string whole = "TavrinIP setup journal 1\n" +
                              JournalRecordLine(Record(JournalRecordKind::Begin, L"C:\\p\\Ventaro", L"C:\\p\\t")) +
                              JournalRecordLine(Record(JournalRecordKind::Create, L"a.txt"));
    std::vector<CJournalRecord> read;
    // The last line has no newline and is cut off mid-path; it is dropped and the two whole
    // records still parse, so the result is 2 records, not 3 and not a failure.
    ASSERT_TRUE(ParseJournal(whole + "replace\tb.t", read));
    EXPECT_EQ(read.size(), 2u);

    struct CBadCase {
        const char* what;
        std::string text;
    };
    // Each text is refused as a whole. The first record after the header must be Begin; HKCR is
    // not an accepted root; and a shortcut line needs its second field even when it is empty, as
    // the empty-second shortcut above round-trips.
    const CBadCase cases[] = {
        {"no header", JournalRecordLine(Record(JournalRecordKind::Begin, L"C:\\p", L"C:\\t"))},
        {"another version", "TavrinIP setup journal 2\n"},
        {"no begin record", "TavrinIP setup journal 1\n" + JournalRecordLine(Record(JournalRecordKind::Create, L"a"))},
        {"unknown record", whole + "delete\tC:\\Windows\n"},
        {"bad escape", whole + "create\ta%zz\n"},
        {"bad hex", whole + "regvalue\tHKCU\tk\tn\t1\t1\t0g\n"},
        {"bad root", whole + "regkey\tHKCR\tk\t0\n"},
        {"missing field", whole + "shortcut\tC:\\x.lnk\n"},
        {"empty path", whole + "create\t\n"},
    };
    for (const CBadCase& bad : cases) {
        // The vector holds one record beforehand, so a parse that cleared or appended to it before
        // failing would show: on false the output must stay exactly as it was.
        std::vector<CJournalRecord> untouched(1);
        EXPECT_FALSE(ParseJournal(bad.text, untouched)) << bad.what;
        EXPECT_EQ(untouched.size(), 1u) << bad.what << ": the records were changed on failure";
    }
}

// Every state a crash can leave one file's move in, and what undoing it must
// give: the product's old file where it was, no new file that was not there.
TEST(SetupJournalUndo, EachMoveStateOfAFileComesBack) {
    CScratchFolder scratch(L"journal undo");
    const std::wstring product = scratch / L"Ventaro";
    const std::wstring transaction = scratch / L".Ventaro.setup-1-0";
    const std::wstring staging = transaction + L"\\staging\\";
    const std::wstring rollback = transaction + L"\\rollback\\";
    struct CCase {
        const wchar_t* file;
        JournalRecordKind kind;
        const char* inProduct;   // null: absent
        const char* inStaging;
        const char* inRollback;
        const char* expected;    // null: absent afterwards
    };
    // For Replace the old copy wins from wherever the crash left it: in the product if nothing
    // moved, otherwise in rollback, and a new copy in the product is dropped. For Create any copy
    // in the product is removed and nothing remains.
    const CCase cases[] = {
        // replace: nothing moved yet / old moved aside / new moved in
        {L"r1.txt", JournalRecordKind::Replace, "old1", "new1", nullptr, "old1"},
        {L"r2.txt", JournalRecordKind::Replace, nullptr, "new2", "old2", "old2"},
        {L"sub\\r3.txt", JournalRecordKind::Replace, "new3", nullptr, "old3", "old3"},
        // create: not moved in yet / moved in
        {L"c1.txt", JournalRecordKind::Create, nullptr, "new4", nullptr, nullptr},
        {L"sub\\c2.txt", JournalRecordKind::Create, "new5", nullptr, nullptr, nullptr},
    };
    std::vector<CJournalRecord> records = {Record(JournalRecordKind::Begin, product, transaction)};
    for (const CCase& c : cases) {
        // Product and rollback copies are read-only, so the undo has to move or delete files
        // carrying that attribute.
        if (c.inProduct) ASSERT_TRUE(WriteFileBytes(product + L"\\" + c.file, c.inProduct, FILE_ATTRIBUTE_READONLY));
        if (c.inStaging) ASSERT_TRUE(WriteFileBytes(staging + c.file, c.inStaging));
        if (c.inRollback) ASSERT_TRUE(WriteFileBytes(rollback + c.file, c.inRollback, FILE_ATTRIBUTE_READONLY));
        // Replace and Create paths are relative to the product folder; only the Begin record
        // carries the absolute product and transaction folders.
        records.push_back(Record(c.kind, c.file));
    }
    // A file of the product that no record names is never touched.
    ASSERT_TRUE(WriteFileBytes(product + L"\\user-data.ini", "mine"));
    // The records are undone straight from memory, with no journal file on disk.
    EXPECT_TRUE(UndoJournalRecords(records));
    for (const CCase& c : cases) {
        const std::wstring path = product + L"\\" + c.file;
        if (c.expected) {
            EXPECT_EQ(ReadFileBytes(path), c.expected) << c.file;
        } else {
            EXPECT_FALSE(Exists(path)) << c.file;
        }
    }
    EXPECT_EQ(ReadFileBytes(product + L"\\user-data.ini"), "mine");
}

TEST(SetupJournalUndo, RegistryKeysAndValuesComeBackAsTheyWere) {
    CScratchRegKey scratch(L"journal");
    const std::wstring existing = scratch.Path() + L"\\Existing";
    const std::wstring made = scratch.Path() + L"\\Made\\Deeper";
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, existing, L"Kept", L"before"));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, existing, L"Changed", L"before"));

    // What the journal records before a run writes, then the run's writes.
    CScratchFolder folder(L"journal registry");
    // A Begin record leads the list as in every journal; its folders lie in a scratch folder.
    std::vector<CJournalRecord> records = {
        Record(JournalRecordKind::Begin, folder / L"Ventaro", folder / L".Ventaro.setup-1-0")};
    CJournalRecord existingKey;
    existingKey.kind = JournalRecordKind::RegistryKey;
    existingKey.root = HKEY_CURRENT_USER;
    existingKey.subkey = existing;
    // The key was there before the run, so the undo keeps the key and the values it had.
    existingKey.existed = true;
    records.push_back(existingKey);
    // Both values are recorded with "before": Kept is never rewritten, so writing it back changes
    // nothing, while Changed gets "after" and must return.
    for (const wchar_t* name : {L"Kept", L"Changed"}) {
        CJournalRecord value;
        value.kind = JournalRecordKind::RegistryValue;
        value.root = HKEY_CURRENT_USER;
        value.subkey = existing;
        value.name = name;
        value.existed = true;
        value.type = REG_SZ;
        const std::wstring before = L"before";
        // REG_SZ data as the registry stores it: UTF-16 bytes including the terminating null, so
        // "before" gives 7 units, 14 bytes.
        value.data.assign(reinterpret_cast<const BYTE*>(before.c_str()),
                          reinterpret_cast<const BYTE*>(before.c_str() + before.size() + 1));
        records.push_back(value);
    }
    // existed is left at its default here, and after undo the key "Made\Deeper" must be gone with
    // its value.
    CJournalRecord newKey;
    newKey.kind = JournalRecordKind::RegistryKey;
    newKey.root = HKEY_CURRENT_USER;
    newKey.subkey = made;
    records.push_back(newKey);
    // The run's writes come after the records that cover them, in the order a journal is kept.
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, existing, L"Changed", L"after"));
    // Added has no value record of its own, yet must be gone after the undo.
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, existing, L"Added", L"after"));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, made, L"Value", L"after"));

    EXPECT_TRUE(UndoJournalRecords(records));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, existing, L"Kept"), L"before");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, existing, L"Changed"), L"before");
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, existing, L"Added"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, made));
}

// A shortcut record with a second path names a backup to move back over the shortcut; one without
// it was new and is removed. The backup must be gone afterwards, so it is moved back, not copied.
TEST(SetupJournalUndo, AShortcutComesBackFromItsBackupOrGoes) {
    CScratchFolder scratch(L"journal shortcut");
    const std::wstring replaced = scratch / L"TavrinIP.lnk";
    const std::wstring backup = replaced + L".setup-1-0";
    const std::wstring created = scratch / L"卸载TavrinIP.lnk";
    ASSERT_TRUE(WriteFileBytes(replaced, "new link"));
    ASSERT_TRUE(WriteFileBytes(backup, "old link"));
    ASSERT_TRUE(WriteFileBytes(created, "new link"));
    const std::vector<CJournalRecord> records = {
        Record(JournalRecordKind::Begin, scratch / L"Ventaro", scratch / L".Ventaro.setup-1-0"),
        Record(JournalRecordKind::Shortcut, replaced, backup),
        Record(JournalRecordKind::Shortcut, created),
    };
    EXPECT_TRUE(UndoJournalRecords(records));
    EXPECT_EQ(ReadFileBytes(replaced), "old link");
    EXPECT_FALSE(Exists(backup));
    EXPECT_FALSE(Exists(created));
}

// A run that opened its journal and died: the next start finds it through
// the registry, undoes it and leaves nothing of the transaction behind, the
// folders it made for it included.
TEST(SetupJournalRecovery, ADeadRunIsRolledBackByTheNextStart) {
    // A dead run's journal from elsewhere goes first, as at any program's start.
    if (HasInterruptedSetup()) RecoverInterruptedSetup();
    // Recovery is found through the registry, which is shared by the whole machine, so a leftover
    // from another run must be cleared first or every check below would see it.
    ASSERT_FALSE(HasInterruptedSetup()) << "a journal is left from elsewhere";
    CScratchFolder scratch(L"journal recovery");
    // Two folder levels that do not exist yet: the journal creates them for its transaction
    // folder, and recovery must remove them again, as checked below.
    const std::wstring installPath = scratch / L"新的\\目录";
    const std::wstring product = installPath + L"\\Ventaro";
    std::wstring transaction;
    {
        // Leaving this block destroys the journal without a Commit, which must leave it findable
        // as an interrupted setup.
        CSetupJournal journal;
        ASSERT_TRUE(journal.Begin(product));
        transaction = journal.TransactionFolder();
        // The transaction folder is made next to the product, inside the install path.
        EXPECT_EQ(ParentOf(transaction), installPath);
        // Under way, not interrupted: nobody else touches it.
        EXPECT_FALSE(HasInterruptedSetup());
        // While the journal object is alive, recovery must not touch it.
        EXPECT_EQ(RecoverInterruptedSetup(), SetupRecovery::NothingToDo);
        CJournalRecord folder = Record(JournalRecordKind::Folder, product);
        // Each record is appended before the work it describes (the folder before MakeFolders, the
        // file before it is written), so the undo may meet work that never happened, as the
        // not-moved-in Create case shows.
        ASSERT_TRUE(journal.Append(folder, true));
        ASSERT_TRUE(MakeFolders(product));
        ASSERT_TRUE(journal.Append(Record(JournalRecordKind::Create, L"TavrinIP.exe"), true));
        ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "new"));
        // The process dies here: the journal object goes without a rollback.
    }
    EXPECT_TRUE(HasInterruptedSetup());
    // Recovery undoes both records, then removes the transaction folder and the parent folders
    // made for it; a second call finds nothing left.
    EXPECT_EQ(RecoverInterruptedSetup(), SetupRecovery::RolledBack);
    EXPECT_FALSE(HasInterruptedSetup());
    EXPECT_FALSE(Exists(transaction));
    EXPECT_FALSE(Exists(scratch / L"新的")) << "the folders made for the transaction stay";
    EXPECT_EQ(RecoverInterruptedSetup(), SetupRecovery::NothingToDo);
}

TEST(SetupJournalRecovery, ACommittedRunOnlyLosesItsLeftovers) {
    // A dead run's journal from elsewhere goes first, as at any program's start.
    if (HasInterruptedSetup()) RecoverInterruptedSetup();
    ASSERT_FALSE(HasInterruptedSetup()) << "a journal is left from elsewhere";
    CScratchFolder scratch(L"journal committed");
    const std::wstring product = scratch / L"Ventaro";
    std::wstring transaction;
    {
        CSetupJournal journal;
        ASSERT_TRUE(journal.Begin(product));
        transaction = journal.TransactionFolder();
        ASSERT_TRUE(journal.Append(Record(JournalRecordKind::Create, L"TavrinIP.exe"), true));
        ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "new"));
        // After Commit the journal still exists on disk until recovery finishes it.
        ASSERT_TRUE(journal.Commit());
    }
    // A committed run is finished, not undone: the new file stays, and only the transaction folder
    // and the interrupted mark go.
    EXPECT_EQ(RecoverInterruptedSetup(), SetupRecovery::Completed);
    EXPECT_EQ(ReadFileBytes(product + L"\\TavrinIP.exe"), "new");
    EXPECT_FALSE(Exists(transaction));
    EXPECT_FALSE(HasInterruptedSetup());
}

}  // namespace
