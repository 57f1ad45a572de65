// The setup transaction's journal; see SetupJournal.h.
#include "system/SetupJournal.h"

#include "system/DeleteTree.h"
#include "system/DiagnosticLog.h"
#include "system/FolderSecurity.h"
#include "system/FolderTree.h"
#include "system/PathText.h"
#include "system/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>

namespace {

// The first line every journal must carry. ParseJournal compares it byte for byte after dropping a
// trailing carriage return, and Begin writes it before the first record.
constexpr char kJournalHeader[] = "TavrinIP setup journal 1";

// Pairs a record kind with the word that starts its journal line.
struct CKindName {
    JournalRecordKind kind;
    const char* name;
};
// Both directions use this one table: JournalRecordLine writes the word for a kind, and
// ParseRecord finds the kind for the word. A line whose first field matches no word here is
// refused.
constexpr CKindName kKindNames[] = {
    {JournalRecordKind::Begin, "begin"},       {JournalRecordKind::Folder, "folder"},
    {JournalRecordKind::Replace, "replace"},   {JournalRecordKind::Create, "create"},
    {JournalRecordKind::RegistryKey, "regkey"}, {JournalRecordKind::RegistryValue, "regvalue"},
    {JournalRecordKind::Shortcut, "shortcut"}, {JournalRecordKind::Commit, "commit"},
    {JournalRecordKind::PlacedFolder, "placedfolder"},
};

// Percent-encodes the UTF-8 form of a field so that it cannot hold the tab that separates fields
// or the line feed that ends a record. The percent sign is encoded too, so decoding is
// unambiguous. For example, "a\tb%" becomes "a%09b%25". Every other byte, including non-ASCII
// UTF-8 bytes, passes through unchanged.
std::string Escaped(const std::wstring& field) {
    std::string out;
    for (char c : Utf8Of(field)) {
        switch (c) {
            case '%': out += "%25"; break;
            case '\t': out += "%09"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out += c;
        }
    }
    return out;
}

// Gives the value of one hexadecimal digit in either case, or -1 for anything else. Every caller
// treats -1 as a malformed field.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escaped. Each percent sign must be followed by two hex digits, whose byte is taken as
// is, and the whole byte string must then be valid UTF-8. Any escape is accepted, not only the
// four Escaped writes, so "%41" decodes to "A".
bool Unescaped(const std::string& field, std::wstring& text) {
    std::string raw;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            raw += field[i];
            continue;
        }
        // Refuses a percent sign with fewer than two characters after it. For "ab%4", i is 2 and 2
        // + 2 >= 4, so the field is refused instead of being read past its end.
        if (i + 2 >= field.size()) return false;
        const int high = HexDigit(field[i + 1]);
        const int low = HexDigit(field[i + 2]);
        if (high < 0 || low < 0) return false;
        raw += static_cast<char>(high * 16 + low);
        // Skips the two digits just consumed; the loop's own increment moves past the percent
        // sign.
        i += 2;
    }
    return Utf8ToWide(raw, text);
}

// Writes lower-case hex, two digits per byte with the high nibble first, so {0x0A, 0xFF} gives
// "0aff". Empty data is written as "-" so the field is never blank, and BytesOfHex reads "-" back
// as no bytes.
std::string HexOf(const std::vector<BYTE>& data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (BYTE b : data) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex.empty() ? "-" : hex;
}

// Inverse of HexOf: "-" means no bytes; otherwise the field must be an even number of hex digits
// in either case. An odd length or a non-digit refuses the field, and that fails the whole journal
// parse.
bool BytesOfHex(const std::string& hex, std::vector<BYTE>& data) {
    data.clear();
    if (hex == "-") return true;
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        data.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

// Any root other than HKEY_CURRENT_USER is written as HKLM, and RootOf reads back only these two
// names.
const char* RootName(HKEY root) { return root == HKEY_CURRENT_USER ? "HKCU" : "HKLM"; }

// Accepts exactly the two names RootName writes; any other text makes the record malformed.
bool RootOf(const std::string& name, HKEY& root) {
    if (name == "HKLM") root = HKEY_LOCAL_MACHINE;
    else if (name == "HKCU") root = HKEY_CURRENT_USER;
    else return false;
    return true;
}

// Splits on every tab and keeps empty fields, so n tabs give n + 1 fields and the result always
// has at least one element. For example, "a\t\tb" gives "a", "", "b". ParseRecord relies on this
// when it reads fields[0] without a check.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // When no tab remains, npos as the length takes the rest of the line.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// Decodes one journal line into a fresh record. The first field picks the kind, and each kind then
// demands an exact field count and decodes each field. A line with one field too many or too few
// is refused rather than half read.
bool ParseRecord(const std::string& line, CJournalRecord& record) {
    const std::vector<std::string> fields = SplitFields(line);
    const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                   [&](const CKindName& k) { return fields[0] == k.name; });
    if (kind == std::end(kKindNames)) return false;
    // Resets every member so that nothing from an earlier record leaks into kinds that set only
    // some of them.
    record = CJournalRecord();
    record.kind = kind->kind;
    const auto count = fields.size();
    switch (record.kind) {
        case JournalRecordKind::Begin:
            // Begin carries the product folder and the transaction folder, which are the two bases
            // for the later relative paths during undo.
            return count == 3 && Unescaped(fields[1], record.path) && Unescaped(fields[2], record.second);
        case JournalRecordKind::Folder:
        case JournalRecordKind::Replace:
        case JournalRecordKind::Create:
        case JournalRecordKind::PlacedFolder:
            // These kinds need a non-empty path. UndoRecord joins Replace and Create paths to the
            // product folder, and uses Folder and PlacedFolder paths as full paths.
            return count == 2 && Unescaped(fields[1], record.path) && !record.path.empty();
        case JournalRecordKind::Shortcut:
            // The second field is the saved copy of a replaced shortcut, or "-" for a new one. "-"
            // maps to an empty second, matching how JournalRecordLine writes it.
            return count == 3 && Unescaped(fields[1], record.path) &&
                   (fields[2] == "-" ? (record.second.clear(), true) : Unescaped(fields[2], record.second));
        case JournalRecordKind::RegistryKey:
            if (count != 4 || !RootOf(fields[1], record.root) || !Unescaped(fields[2], record.subkey)) return false;
            // existed is set before the check below, but a value other than "0" or "1" still
            // refuses the line.
            record.existed = fields[3] == "1";
            return fields[3] == "0" || fields[3] == "1";
        case JournalRecordKind::RegistryValue: {
            if (count != 7 || !RootOf(fields[1], record.root) || !Unescaped(fields[2], record.subkey) ||
                !Unescaped(fields[3], record.name) || (fields[4] != "0" && fields[4] != "1"))
                return false;
            record.existed = fields[4] == "1";
            char* end = nullptr;
            // The type must be decimal digits only: strtoul stops at the first other character,
            // and end must land on the terminator. An empty field leaves end at the start, which
            // is the terminator, so it reads as type 0.
            record.type = static_cast<DWORD>(std::strtoul(fields[5].c_str(), &end, 10));
            return end != nullptr && *end == '\0' && BytesOfHex(fields[6], record.data);
        }
        case JournalRecordKind::Commit:
            // A commit line is the kind word alone.
            return count == 1;
    }
    // Reached only for a kind the switch does not list.
    return false;
}

// A file of ours that a change put in place: its read-only attribute (passed
// on from the package) would refuse the delete.
bool DeletePlacedFile(const std::wstring& path) {
    // A path whose attributes cannot be read counts as already gone, so an absent file is success.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // The attribute is cleared only when it is set. If clearing fails, DeleteFileW below fails and
    // its error is logged.
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // A file that vanished between the attribute check and the delete still counts as deleted.
    if (::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    LogApiFailure(L"DeleteFileW", path, ::GetLastError());
    return false;
}

// Anything at the path counts, whether file, folder or link, and any failure to read attributes
// counts as absent.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Puts the file saved at `saved` back at `path`, replacing what is there
// now (the new version, or a link someone planted) without writing through it.
bool PutBack(const std::wstring& saved, const std::wstring& path) {
    // The current file is deleted first, so the move below renames onto a free name. If the delete
    // fails, the saved copy stays where it is for a later try.
    if (!DeletePlacedFile(path)) return false;
    // MOVEFILE_REPLACE_EXISTING covers anything created at the path between the delete and the
    // move. Without MOVEFILE_COPY_ALLOWED the move is a rename only and cannot cross volumes.
    if (::MoveFileExW(saved.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    LogApiFailure(L"MoveFileExW", saved + L" -> " + path, ::GetLastError());
    return false;
}

// Holds the two base folders taken from the journal's Begin record, fixed for the whole undo pass.
struct CUndoContext {
    std::wstring productFolder;
    std::wstring transactionFolder;
};

// Undoes one key record. A key this run created is removed with everything in it. A key that
// already existed keeps the values recorded with it and loses every other value; the recorded
// values are restored by their own records.
bool UndoRegistryKey(const CJournalRecord& record, const std::vector<CJournalRecord>& records, size_t index) {
    if (!record.existed) {
        const LSTATUS deleted = ::RegDeleteTreeW(record.root, record.subkey.c_str());
        // The key itself: RegDeleteTreeW empties it; the key goes with RegDeleteKeyW.
        const LSTATUS removed = ::RegDeleteKeyW(record.root, record.subkey.c_str());
        // Either call may find nothing, for example when the key was never created, and that
        // counts as undone.
        if ((deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) &&
            (removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND))
            return true;
        // The logged error is RegDeleteKeyW's when that call failed, otherwise RegDeleteTreeW's.
        LogApiFailure(L"RegDeleteKeyW", record.subkey, static_cast<DWORD>(removed != ERROR_SUCCESS ? removed : deleted));
        return false;
    }
    // The key was there: values this run added go; the values it had come
    // back through their own records, which follow this one.
    std::vector<std::wstring> kept;
    // The kept values are the run of existed RegistryValue records that RecordRegistryKey appends
    // right after the key record. The scan stops at the first record that is not one, so values
    // recorded later for the same key are not counted as kept.
    for (size_t i = index + 1; i < records.size(); ++i) {
        const CJournalRecord& value = records[i];
        if (value.kind != JournalRecordKind::RegistryValue || value.root != record.root ||
            !SamePathText(value.subkey, record.subkey) || !value.existed)
            break;
        kept.push_back(value.name);
    }
    CUniqueRegKey key;
    const LSTATUS opened = ::RegOpenKeyExW(record.root, record.subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                           key.put());
    // The key is already gone, so no added value can remain.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) {
        LogApiFailure(L"RegOpenKeyExW", record.subkey, static_cast<DWORD>(opened));
        return false;
    }
    // Names are collected first and deleted afterwards, because deleting while enumerating by
    // index would shift the indexes and skip values.
    std::vector<std::wstring> added;
    // 16384 characters holds any registry value name. Enumeration stops at the first failure,
    // including ERROR_NO_MORE_ITEMS at the end.
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = static_cast<DWORD>(std::size(name));
        if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring valueName(name, nameLength);
        // Names are compared with SamePathText, the same comparison used for the subkeys above.
        if (std::none_of(kept.begin(), kept.end(), [&](const std::wstring& k) { return SamePathText(k, valueName); }))
            added.push_back(valueName);
    }
    bool ok = true;
    // Every deletion is tried even after one fails, so a partial failure undoes as much as it can
    // and then reports false.
    for (const std::wstring& name : added) {
        const LSTATUS deleted = ::RegDeleteValueW(key.get(), name.c_str());
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
            LogApiFailure(L"RegDeleteValueW", record.subkey + L"\\" + name, static_cast<DWORD>(deleted));
            ok = false;
        }
    }
    return ok;
}

// Puts one value back as recorded. A value that existed is rewritten with its saved type and
// bytes, and its key is created again if the run removed it. A value that did not exist is
// deleted.
bool UndoRegistryValue(const CJournalRecord& record) {
    if (record.existed) {
        CUniqueRegKey key;
        LSTATUS status = ::RegCreateKeyExW(record.root, record.subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                           key.put(), nullptr);
        if (status == ERROR_SUCCESS)
            status = ::RegSetValueExW(key.get(), record.name.c_str(), 0, record.type,
                                      record.data.empty() ? nullptr : record.data.data(),
                                      static_cast<DWORD>(record.data.size()));
        if (status == ERROR_SUCCESS) return true;
        LogApiFailure(L"RegSetValueExW", record.subkey + L"\\" + record.name, static_cast<DWORD>(status));
        return false;
    }
    CUniqueRegKey key;
    const LSTATUS opened = ::RegOpenKeyExW(record.root, record.subkey.c_str(), 0, KEY_SET_VALUE, key.put());
    // No key means there is no value to delete.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    LSTATUS status = opened;
    if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.get(), record.name.c_str());
    // A value that is already absent counts as undone.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
    LogApiFailure(L"RegDeleteValueW", record.subkey + L"\\" + record.name, static_cast<DWORD>(status));
    return false;
}

// Undoes the record at index against the Begin record's folders. Most kinds first check whether
// their change happened, since a record is written before its change and a crash may fall between
// the two. A change that never happened counts as undone.
bool UndoRecord(const std::vector<CJournalRecord>& records, size_t index, const CUndoContext& context) {
    const CJournalRecord& record = records[index];
    // The trailing backslash lets relative record paths be appended directly.
    const std::wstring product = context.productFolder + L"\\";
    const std::wstring transaction = context.transactionFolder + L"\\";
    switch (record.kind) {
        case JournalRecordKind::Begin:
        case JournalRecordKind::Commit:
            // These mark the transaction's bounds and leave nothing to undo.
            return true;
        case JournalRecordKind::Folder:
            // Never recursive: whatever someone else put there meanwhile stays.
            if (::RemoveDirectoryW(record.path.c_str()) || !Exists(record.path)) return true;
            LogApiFailure(L"RemoveDirectoryW", record.path, ::GetLastError());
            return false;
        case JournalRecordKind::Replace: {
            // Only once the product's own file was moved aside is there
            // anything to put back; before that, it is still in place.
            const std::wstring saved = transaction + kRollbackFolderName + L"\\" + record.path;
            // No saved copy in the rollback folder means the move aside never happened, or an
            // earlier try already put the copy back.
            if (!Exists(saved)) return true;
            return PutBack(saved, product + record.path);
        }
        case JournalRecordKind::Create: {
            // Still in staging: the new file never came in.
            const std::wstring staged = transaction + kStagingFolderName + L"\\" + record.path;
            if (Exists(staged)) return true;
            // The staged file is gone, so it was moved into the product folder, and that copy is
            // deleted.
            return DeletePlacedFile(product + record.path);
        }
        case JournalRecordKind::PlacedFolder: {
            // Announced before the rename. While the staging folder is there
            // the rename never happened (only administrators may make it
            // again), and a product folder at the name is not this record's:
            // the file by file placement that followed a refused rename
            // undoes its own.
            const std::wstring staged = transaction + kStagingFolderName;
            // Nothing at the product folder path means there is nothing to move back either.
            if (Exists(staged) || !Exists(record.path)) return true;
            // Renames the placed folder back to the staging name without replacing anything, which
            // also restores the staging folder for CloseTransaction to delete.
            if (::MoveFileExW(record.path.c_str(), staged.c_str(), 0)) return true;
            LogApiFailure(L"MoveFileExW", record.path, ::GetLastError());
            return false;
        }
        case JournalRecordKind::Shortcut: {
            // A shortcut with no saved copy was new and is simply deleted.
            if (record.second.empty()) return DeletePlacedFile(record.path);
            // Announced, but not yet moved aside: the old one is still there.
            if (!Exists(record.second)) return true;
            return PutBack(record.second, record.path);
        }
        case JournalRecordKind::RegistryKey:
            return UndoRegistryKey(record, records, index);
        case JournalRecordKind::RegistryValue:
            return UndoRegistryValue(record);
    }
    // Kinds the switch does not list are treated as having nothing to undo.
    return true;
}

// Reads the whole journal into text. FILE_FLAG_OPEN_REPARSE_POINT opens a link at the path itself
// rather than its target. Files over 256 MiB are refused, which also keeps the size within one
// DWORD read.
bool ReadWholeFile(const std::wstring& path, std::string& text) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > 256LL * 1024 * 1024) return false;
    // An empty file reads as empty text, which ParseJournal then refuses for lacking a header.
    text.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // A single ReadFile must deliver every byte; a short read fails.
    return text.empty() || (::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                            got == text.size());
}

// Journals this process holds open: its own run is alive while one is.
std::atomic<int> g_openJournals{0};

// "<process id> <creation time>" of the process that runs a transaction:
// with the creation time a reused process id is not taken for the owner.
std::wstring OwnerText(DWORD processId) {
    // Without query access, or if the times cannot be read, the owner text is empty, and
    // OwnerAlive never takes empty text for a live owner.
    CUniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::wstring();
    // Joins the FILETIME halves into one 64-bit count, so the text is the process id, a space and
    // a decimal number.
    const std::uint64_t createdTime = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return std::to_wstring(processId) + L" " + std::to_wstring(createdTime);
}

// The process that wrote the journal still runs: its transaction is not
// interrupted but under way (a setup of another session, or a program that
// runs the install without the setup lock), and must not be touched.
bool OwnerAlive(const std::wstring& owner) {
    // Text without a space was not written by OwnerText and counts as dead.
    const size_t blank = owner.find(L' ');
    if (owner.empty() || blank == std::wstring::npos) return false;
    // Reads only the leading digits; the creation time is checked below by comparing the whole
    // text.
    const DWORD processId = static_cast<DWORD>(std::wcstoul(owner.c_str(), nullptr, 10));
    // For this process the counter decides: the journal is live only while one of its
    // CSetupJournal objects is still open. A journal this process left behind can therefore be
    // recovered in the same run.
    if (processId == ::GetCurrentProcessId()) return g_openJournals.load() > 0;
    CUniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // A process that cannot be opened, or whose handle is already signalled because it exited,
    // counts as dead.
    if (!process || ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return false;
    // Requires the same id and the same creation time, so a new process that reused the id is not
    // taken for the owner.
    return OwnerText(processId) == owner;
}

// Returns the owner text from the pointer key, or empty when the key or value is missing or not a
// string. The size passed leaves the buffer's last character zero, so at most 63 characters are
// read with a terminator, and a longer value makes the query fail.
std::wstring ReadPointerOwner() {
    CUniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetupJournalKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t owner[64] = {};
    DWORD bytes = sizeof(owner) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), kSetupJournalOwnerValue, nullptr, &type, reinterpret_cast<BYTE*>(owner),
                           &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::wstring();
    return owner;
}

// Reads the journal path and the parent folders Begin created for it. False means no transaction
// is recorded. The parents list is optional and stays empty if it is absent or of another type.
bool ReadPointer(std::wstring& journalPath, std::vector<std::wstring>& createdParents) {
    CUniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetupJournalKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    // The first query asks only for the size.
    DWORD bytes = 0;
    if (::RegQueryValueExW(key.get(), kSetupJournalValue, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes < sizeof(wchar_t))
        return false;
    // One character beyond the reported size guarantees a terminator even when the stored string
    // has none.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key.get(), kSetupJournalValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                           &bytes) != ERROR_SUCCESS)
        return false;
    journalPath = buffer.data();
    createdParents.clear();
    if (::RegQueryValueExW(key.get(), kSetupJournalFoldersValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
        // Two extra characters guarantee the double terminator that ends the list walk, even if
        // the stored value lacks one.
        std::vector<wchar_t> list(bytes / sizeof(wchar_t) + 2, L'\0');
        if (::RegQueryValueExW(key.get(), kSetupJournalFoldersValue, nullptr, &type,
                               reinterpret_cast<BYTE*>(list.data()), &bytes) == ERROR_SUCCESS) {
            // Stops at the first empty string, so a list stored as a lone terminator yields no
            // folders.
            for (const wchar_t* item = list.data(); *item != L'\0'; item += std::wcslen(item) + 1)
                createdParents.emplace_back(item);
        }
    }
    // A stored but empty journal path counts as no pointer.
    return !journalPath.empty();
}

// Writes the parents list, the owner and then the journal path, each step only if the previous one
// succeeded. The journal path, which ReadPointer requires, is therefore written only after the
// other two.
bool WritePointer(const std::wstring& journalPath, const std::vector<std::wstring>& createdParents) {
    CUniqueRegKey key;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSetupJournalKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       key.put(), nullptr);
    if (status == ERROR_SUCCESS) {
        std::wstring list;
        // Builds the REG_MULTI_SZ layout: each folder with its terminator, then one more
        // terminator. With no parents it is a single terminator.
        for (const std::wstring& folder : createdParents) list += folder + L'\0';
        list += L'\0';
        status = ::RegSetValueExW(key.get(), kSetupJournalFoldersValue, 0, REG_MULTI_SZ,
                                  reinterpret_cast<const BYTE*>(list.data()),
                                  static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    // Empty if this process cannot be queried; OwnerAlive later treats an empty owner as dead.
    const std::wstring owner = OwnerText(::GetCurrentProcessId());
    if (status == ERROR_SUCCESS)
        status = ::RegSetValueExW(key.get(), kSetupJournalOwnerValue, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(owner.c_str()),
                                  static_cast<DWORD>((owner.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS)
        status = ::RegSetValueExW(key.get(), kSetupJournalValue, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(journalPath.c_str()),
                                  static_cast<DWORD>((journalPath.size() + 1) * sizeof(wchar_t)));
    // The value must survive a power loss as well as the journal does.
    if (status == ERROR_SUCCESS) ::RegFlushKey(key.get());
    // A failure is logged under one call name whichever step failed, including RegCreateKeyExW.
    if (status != ERROR_SUCCESS) LogApiFailure(L"RegSetValueExW", kSetupJournalKey, static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

// Deleting the key ends the transaction for the next start: ReadPointer and HasInterruptedSetup
// then find nothing. A key that is already gone is fine.
void DeletePointer() {
    const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSetupJournalKey);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        LogApiFailure(L"RegDeleteKeyW", kSetupJournalKey, static_cast<DWORD>(status));
}

// Parents of the transaction folder that do not exist yet, outermost first.
std::vector<std::wstring> MissingParents(const std::wstring& folder) {
    std::vector<std::wstring> missing;
    for (std::wstring parent = ParentOf(folder); !parent.empty() && !IsRootPath(NormalizedPath(parent + L"\\"));
         parent = ParentOf(parent)) {
        if (IsExistingFolder(parent)) break;
        missing.insert(missing.begin(), parent);
    }
    return missing;
}

// After a commit: the shortcuts moved aside beside their new ones go.
void DeleteShortcutBackups(const std::vector<CJournalRecord>& records) {
    // Only shortcuts that had an old version have a backup. A failed delete is logged by
    // DeletePlacedFile and otherwise ignored.
    for (const CJournalRecord& record : records)
        if (record.kind == JournalRecordKind::Shortcut && !record.second.empty()) DeletePlacedFile(record.second);
}

// Goes innermost first, the reverse of how MissingParents lists them, so each folder has lost its
// child before its own removal is tried. A folder that still holds something stays and is logged.
void RemoveCreatedParents(const std::vector<std::wstring>& parents) {
    for (auto folder = parents.rbegin(); folder != parents.rend(); ++folder)
        if (!::RemoveDirectoryW(folder->c_str()) && Exists(*folder))
            LogApiFailure(L"RemoveDirectoryW", *folder, ::GetLastError());
}

// Deletes the transaction folder and the registry value. The folders made
// for it go too after a rollback (`undone`); after a commit they hold the
// product.
bool CloseTransaction(const std::wstring& transactionFolder, const std::vector<std::wstring>& createdParents,
                      bool undone) {
    // The removal's own deletion: a link planted where the folder was is
    // removed as a link, and nothing it points at is entered.
    const bool deleted = transactionFolder.empty() || !Exists(transactionFolder) || DeleteTree(transactionFolder);
    // If the folder cannot be fully removed, the pointer stays, so the next start finds the
    // transaction again.
    if (!deleted) return false;
    if (undone) RemoveCreatedParents(createdParents);
    // The pointer goes last, only after the folder is gone.
    DeletePointer();
    return true;
}

}  // namespace

// Writes one record as a line: the kind's word, then that kind's fields separated by tabs, then a
// line feed, in the layout ParseRecord reads back. For example, a Replace of bin\a.dll gives
// "replace", a tab, "bin\a.dll" and the line feed.
std::string JournalRecordLine(const CJournalRecord& record) {
    std::string line;
    for (const CKindName& kind : kKindNames)
        if (kind.kind == record.kind) line = kind.name;
    switch (record.kind) {
        case JournalRecordKind::Begin:
            line += "\t" + Escaped(record.path) + "\t" + Escaped(record.second);
            break;
        case JournalRecordKind::Folder:
        case JournalRecordKind::Replace:
        case JournalRecordKind::Create:
        case JournalRecordKind::PlacedFolder:
            line += "\t" + Escaped(record.path);
            break;
        case JournalRecordKind::Shortcut:
            line += "\t" + Escaped(record.path) + "\t" + (record.second.empty() ? "-" : Escaped(record.second));
            break;
        case JournalRecordKind::RegistryKey:
            line += std::string("\t") + RootName(record.root) + "\t" + Escaped(record.subkey) + "\t" +
                    (record.existed ? "1" : "0");
            break;
        case JournalRecordKind::RegistryValue:
            line += std::string("\t") + RootName(record.root) + "\t" + Escaped(record.subkey) + "\t" +
                    Escaped(record.name) + "\t" + (record.existed ? "1" : "0") + "\t" +
                    std::to_string(record.type) + "\t" + HexOf(record.data);
            break;
        case JournalRecordKind::Commit:
            break;
    }
    // The line feed marks the record as complete for ParseJournal.
    return line + "\n";
}

// Parses a whole journal: the header line, then one record per complete line. Any malformed
// complete line fails the whole parse, and the first record must be Begin. records changes only on
// success.
bool ParseJournal(const std::string& text, std::vector<CJournalRecord>& records) noexcept {
    try {
        std::vector<CJournalRecord> parsed;
        size_t start = 0;
        bool header = false;
        for (;;) {
            const size_t end = text.find('\n', start);
            // A line without its line feed was cut short by a crash: the
            // change it announced was never made.
            if (end == std::string::npos) break;
            std::string line = text.substr(start, end - start);
            start = end + 1;
            // Tolerates a carriage return before the line feed.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!header) {
                if (line != kJournalHeader) return false;
                header = true;
                continue;
            }
            CJournalRecord record;
            if (!ParseRecord(line, record)) return false;
            parsed.push_back(std::move(record));
        }
        // Without a Begin record first there are no folders to undo against.
        if (!header || parsed.empty() || parsed.front().kind != JournalRecordKind::Begin) return false;
        records = std::move(parsed);
        return true;
    } catch (...) {
        // Allocation failures during parsing count as an unreadable journal.
        return false;
    }
}

// Undoes records from last to first, so each change is reverted against the state the later
// changes left. A folder recorded before the files placed in it is then removed after them. A
// failing record does not stop the pass; the result is false if any record failed.
bool UndoJournalRecords(const std::vector<CJournalRecord>& records) noexcept {
    try {
        if (records.empty()) return true;
        CUndoContext context;
        // Takes the first record as Begin, as ParseJournal demands; its two paths are the bases
        // for every relative path.
        context.productFolder = records.front().path;
        context.transactionFolder = records.front().second;
        bool ok = true;
        // i-- > 0 counts from size - 1 down to 0 without unsigned wrap-around.
        for (size_t i = records.size(); i-- > 0;)
            if (!UndoRecord(records, i, context)) ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

// Opens a transaction for the product folder. It first clears an interrupted transaction and
// refuses while a live one is recorded. It then writes the registry pointer, makes the protected
// transaction folder with its staging and rollback folders, and writes the header and the Begin
// record. On failure it removes what it made and returns false with the last error set.
bool CSetupJournal::Begin(const std::wstring& productFolder, const JournalCheckpoint& checkpoint) noexcept {
    try {
        m_checkpoint = checkpoint;
        m_strProductFolder = productFolder;
        // A journal named already: a dead run's is undone first; a live
        // run's means another setup is at work, and this one must not start.
        if (HasInterruptedSetup()) RecoverInterruptedSetup();
        std::wstring otherJournal;
        std::vector<std::wstring> otherParents;
        // A pointer that remains after recovery means either a live owner or a recovery that could
        // not finish; both stop this run.
        if (ReadPointer(otherJournal, otherParents)) {
            LogDiagnostic(L"another setup's journal is open: " + otherJournal + L"\n");
            ::SetLastError(ERROR_INSTALL_ALREADY_RUNNING);
            return false;
        }
        // Beside the product folder: the same volume, so that every file
        // moves in and out by a rename, and the product folder itself is
        // not touched until the package has been checked.
        const std::wstring parent = ParentOf(productFolder);
        // The base name sits beside the product folder: for C:\P\App the candidates are
        // C:\P\.App.setup-<process id>-<attempt>.
        const std::wstring base = parent + L"\\." + FileNameOf(productFolder) + L".setup-";
        std::wstring folder;
        std::vector<std::wstring> parents;
        // Tries up to 100 names; a name found in use, before or at creation, moves on to the next
        // attempt.
        for (unsigned attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const std::wstring candidate =
                base + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
            if (Exists(candidate)) continue;
            // The parents are recomputed for each candidate and stored with the pointer, so after
            // a crash recovery can remove the ones this run made.
            parents = MissingParents(candidate);
            // The registry names the journal before anything exists: a crash
            // at any later point is found by the next start.
            Checkpoint(L"journal pointer");
            // If the pointer cannot be written nothing has been created yet, so there is nothing
            // to clean up.
            if (!WritePointer(candidate + L"\\" + kJournalFileName, parents)) return false;
            Checkpoint(L"transaction folder");
            for (const std::wstring& missing : parents) {
                bool made = false;
                // If a parent cannot be made, the parents already made are removed innermost
                // first, and the pointer goes too. The error is saved first because the cleanup
                // calls may change it.
                if (!CreateFolder(missing, made)) {
                    const DWORD error = ::GetLastError();
                    LogApiFailure(L"CreateDirectoryW", missing, error);
                    RemoveCreatedParents(parents);
                    DeletePointer();
                    ::SetLastError(error);
                    return false;
                }
            }
            // Only administrators may write it: the journal and the saved
            // files are read back and acted on by an elevated program.
            if (CreateProtectedFolder(candidate)) {
                folder = candidate;
                break;
            }
            const DWORD error = ::GetLastError();
            if (error == ERROR_ALREADY_EXISTS) {
                // The pointer is kept here: the next candidate's WritePointer replaces it with its
                // own path and parents.
                RemoveCreatedParents(parents);
                continue;  // someone else's: another name
            }
            LogApiFailure(L"CreateDirectoryW", candidate, error);
            RemoveCreatedParents(parents);
            DeletePointer();
            ::SetLastError(error);
            return false;
        }
        // All 100 names were taken.
        if (folder.empty()) {
            DeletePointer();
            ::SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        m_strTransactionFolder = folder;
        m_createdParents = parents;
        const std::wstring journalPath = folder + L"\\" + kJournalFileName;
        // CREATE_NEW never opens an existing file. FILE_SHARE_READ lets others read the journal
        // but not write it while it is open.
        m_file.reset(::CreateFileW(journalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        // The chain stops at the first step that fails, so GetLastError below reports that step.
        const bool made = m_file.valid() &&
                          CreateProtectedFolder(StagingFolder()) &&
                          ::CreateDirectoryW(RollbackFolder().c_str(), nullptr);
        DWORD written = 0;
        const std::string header = std::string(kJournalHeader) + "\n";
        CJournalRecord begin;
        begin.kind = JournalRecordKind::Begin;
        begin.path = productFolder;
        begin.second = folder;
        // Begin is flushed, so the journal on disk names both folders before any change is made.
        if (!made ||
            !::WriteFile(m_file.get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr) ||
            !Append(begin, true)) {
            const DWORD error = ::GetLastError();
            LogApiFailure(L"CreateFileW", journalPath, error);
            m_file.reset();
            // Undoes everything made so far, including the parents and the pointer.
            CloseTransaction(folder, parents, true);
            m_strTransactionFolder.clear();
            ::SetLastError(error);
            return false;
        }
        // Counted only on success, so OwnerAlive treats this process as live while its journal is
        // open.
        ++g_openJournals;
        m_bCounted = true;
        LogDiagnostic(L"setup journal " + journalPath + L"\n");
        return true;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

CSetupJournal::~CSetupJournal() { Release(); }

// Closes the journal file and stops counting it as open. m_bCounted ensures the counter is
// decremented only once.
void CSetupJournal::Release() noexcept {
    m_file.reset();
    if (m_bCounted) {
        --g_openJournals;
        m_bCounted = false;
    }
}

// Hands the step's name to the callback given to Begin, if one was given, before the step runs.
void CSetupJournal::Checkpoint(const wchar_t* where) const {
    if (m_checkpoint) m_checkpoint(where);
}

// Writes the record's line and, when flush is set, forces it to disk before returning. The record
// joins m_records only after the write succeeded.
bool CSetupJournal::Append(const CJournalRecord& record, bool flush) noexcept {
    try {
        if (!m_file) {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        const std::string line = JournalRecordLine(record);
        DWORD written = 0;
        if (!::WriteFile(m_file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
            written != line.size())
            return false;
        if (flush && !::FlushFileBuffers(m_file.get())) return false;
        m_records.push_back(record);
        return true;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

// False when no journal file is open or the flush fails.
bool CSetupJournal::Flush() noexcept { return m_file && ::FlushFileBuffers(m_file.get()); }

// Records the value's present state: its type and bytes when the value can be read. Otherwise
// existed stays false, so undo deletes the value. The record is flushed at once.
bool CSetupJournal::RecordRegistryValue(HKEY root, const std::wstring& subkey, const std::wstring& name) noexcept {
    try {
        CJournalRecord record;
        record.kind = JournalRecordKind::RegistryValue;
        record.root = root;
        record.subkey = subkey;
        record.name = name;
        CUniqueRegKey key;
        if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
            DWORD type = 0;
            DWORD bytes = 0;
            if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
                // The first query gave the size; the second reads the bytes, and the size is
                // trimmed to what was actually returned.
                record.data.resize(bytes);
                if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                       record.data.empty() ? nullptr : record.data.data(), &bytes) == ERROR_SUCCESS) {
                    record.existed = true;
                    record.type = type;
                    record.data.resize(bytes);
                }
            }
        }
        return Append(record, true);
    } catch (...) {
        return false;
    }
}

// Records a key and, if it exists, every value it holds, so UndoRegistryKey can tell kept values
// from added ones. The key record comes first and its values follow directly, as UndoRegistryKey's
// scan expects.
bool CSetupJournal::RecordRegistryKey(HKEY root, const std::wstring& subkey) noexcept {
    try {
        CJournalRecord keyRecord;
        keyRecord.kind = JournalRecordKind::RegistryKey;
        keyRecord.root = root;
        keyRecord.subkey = subkey;
        std::vector<CJournalRecord> values;
        CUniqueRegKey key;
        if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
            keyRecord.existed = true;
            // Each value's size comes from the enumeration, and its data is then read by name. A
            // value whose read fails is skipped, and enumeration stops at the first failure,
            // including the end of the list.
            for (DWORD i = 0;; ++i) {
                wchar_t name[16384];
                DWORD nameLength = static_cast<DWORD>(std::size(name));
                DWORD type = 0;
                DWORD bytes = 0;
                if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
                    break;
                CJournalRecord value;
                value.kind = JournalRecordKind::RegistryValue;
                value.root = root;
                value.subkey = subkey;
                value.name.assign(name, nameLength);
                value.existed = true;
                value.type = type;
                value.data.resize(bytes);
                if (::RegQueryValueExW(key.get(), value.name.c_str(), nullptr, &type,
                                       value.data.empty() ? nullptr : value.data.data(), &bytes) != ERROR_SUCCESS)
                    continue;
                value.data.resize(bytes);
                values.push_back(std::move(value));
            }
        }
        // Records are appended without flushing; Flush below writes them all to disk in one call.
        if (!Append(keyRecord, false)) return false;
        for (const CJournalRecord& value : values)
            if (!Append(value, false)) return false;
        return Flush();
    } catch (...) {
        return false;
    }
}

// Once the commit line is flushed, the run counts as complete: RollBack and recovery then keep its
// changes and only clear the transaction away.
bool CSetupJournal::Commit() noexcept {
    CJournalRecord commit;
    commit.kind = JournalRecordKind::Commit;
    Checkpoint(L"commit");
    if (!Append(commit, true)) return false;
    m_bCommitted = true;
    return true;
}

// Ends a committed run: deletes the shortcut backups, then the transaction folder and the pointer.
// The parents stay because they now hold the product. If the folder cannot be deleted, the pointer
// stays, and the next start clears up the committed journal.
void CSetupJournal::Finish() noexcept {
    Checkpoint(L"finish");
    // The journal file is closed first so that the folder holding it can be deleted.
    Release();
    DeleteShortcutBackups(m_records);
    if (!CloseTransaction(m_strTransactionFolder, m_createdParents, false))
        LogDiagnostic(L"setup transaction folder left for the next start: " + m_strTransactionFolder + L"\n");
}

// After a commit there is nothing to undo, so the run is finished instead. Otherwise the records
// are undone in reverse. If any undo fails, the folder and pointer stay, and the next start tries
// the whole journal again.
bool CSetupJournal::RollBack() noexcept {
    if (m_bCommitted) {
        Finish();
        return true;
    }
    LogDiagnostic(L"rolling back: " + std::to_wstring(m_records.size()) + L" journal records\n");
    const bool undone = UndoJournalRecords(m_records);
    Release();
    // What could not be undone stays in the journal for the next start.
    if (!undone) {
        LogDiagnostic(L"rollback incomplete; the next start tries again\n");
        return false;
    }
    if (!CloseTransaction(m_strTransactionFolder, m_createdParents, true)) return false;
    LogDiagnostic(L"rolled back\n");
    return true;
}

// True when a transaction is recorded and its owner is not running.
bool HasInterruptedSetup() noexcept {
    try {
        std::wstring journalPath;
        std::vector<std::wstring> parents;
        return ReadPointer(journalPath, parents) && !OwnerAlive(ReadPointerOwner());
    } catch (...) {
        return false;
    }
}

// Clears a transaction left by a run that is no longer alive. A committed one is finished, and any
// other is undone from its journal.
SetupRecovery RecoverInterruptedSetup() noexcept {
    try {
        std::wstring journalPath;
        std::vector<std::wstring> parents;
        if (!ReadPointer(journalPath, parents)) return SetupRecovery::NothingToDo;
        if (OwnerAlive(ReadPointerOwner())) {
            LogDiagnostic(L"a running setup owns the journal " + journalPath + L"; left alone\n");
            return SetupRecovery::NothingToDo;
        }
        // The transaction folder is the journal file's parent.
        const std::wstring folder = ParentOf(journalPath);
        LogDiagnostic(L"an interrupted setup left its journal: " + journalPath + L"\n");
        std::string text;
        std::vector<CJournalRecord> records;
        if (!ReadWholeFile(journalPath, text) || !ParseJournal(text, records)) {
            // No journal (the run died before writing it) or an unreadable
            // one: nothing it announced was made, or nothing can be known of
            // it. Only the transaction's own folders go.
            LogDiagnostic(L"no usable journal; clearing the transaction folder\n");
            return CloseTransaction(folder, parents, true) ? SetupRecovery::RolledBack : SetupRecovery::Incomplete;
        }
        // The journal names its own folder: it must be the one the registry names.
        if (!SamePathText(records.front().second, folder)) {
            LogDiagnostic(L"journal names another folder; left alone\n");
            return SetupRecovery::Incomplete;
        }
        // A commit line anywhere in the journal counts.
        const bool committed = std::any_of(records.begin(), records.end(), [](const CJournalRecord& r) {
            return r.kind == JournalRecordKind::Commit;
        });
        if (committed) {
            LogDiagnostic(L"the interrupted setup had completed; clearing up\n");
            DeleteShortcutBackups(records);
            return CloseTransaction(folder, parents, false) ? SetupRecovery::Completed : SetupRecovery::Incomplete;
        }
        const bool undone = UndoJournalRecords(records);
        // If any undo fails, the folder and pointer stay, so the next start replays the same
        // journal.
        if (!undone || !CloseTransaction(folder, parents, true)) return SetupRecovery::Incomplete;
        LogDiagnostic(L"the interrupted setup was rolled back\n");
        return SetupRecovery::RolledBack;
    } catch (...) {
        return SetupRecovery::Incomplete;
    }
}
