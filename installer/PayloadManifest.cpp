// The payload manifest: parsing, loading from the program's resources and
// checking a package folder against it; see PayloadManifest.h.
#include "installer/PayloadManifest.h"

#include "resources/installer/PayloadManifestResource.h"
#include "system/DiagnosticLog.h"
#include "system/FolderTree.h"
#include "system/PathText.h"
#include "system/ProductFacts.h"
#include "system/Utf8Text.h"
#include "system/UniqueHandle.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Parses the text manifest (a header line, then "file" lines giving digest, size and path, "oem"
// lines giving only a path, and an "end" line counting the entries) into a CPayloadManifest, which
// is then indexed by case-folded path for Find. CheckPackageAgainstManifest first lists every file
// in the package folder that the manifest does not name. It then opens each listed non-OEM file,
// refusing links, and compares its final path, its size and its SHA-256, read in chunks, stopping
// at the first mismatch. A CCopyControl, when one is given, is told the bytes and files done and
// can stop the check between chunks. The message functions turn a found problem into log text or
// into the text shown to the user.
constexpr size_t kMaxPathLength = 1024;
// The fault text in PathFault spells out 255 itself rather than using this constant.
constexpr size_t kMaxComponentLength = 255;
// Large enough that the digest, not the calls, sets the pace; small enough
// that a stop request is seen within a few milliseconds.
constexpr DWORD kReadChunk = 256 * 1024;

// Each byte becomes one UTF-16 unit of the same value. It is used only to quote short pieces of a
// rejected line inside an error text.
std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension: Windows
// opens the device, not a file, under such a name in any folder.
bool IsDeviceName(const std::wstring& component) {
    // The stem is the text before the first dot, so "nul.tar.gz" is checked as "nul". It is
    // compared in folded form against the upper-case names.
    const std::wstring stem = FoldedPathText(component.substr(0, component.find(L'.')));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* device : kDevices)
        if (stem == device) return true;
    // Exactly four characters ending in 1-9, so "COM0" and "COM10" are ordinary names.
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// Empty when `path` is a relative path that names one file inside the tree
// and nothing else; otherwise what is wrong with it.
std::wstring PathFault(const std::wstring& path) {
    // Whole-path checks come first; component checks follow after splitting at backslashes.
    if (path.empty()) return L"an empty path";
    if (path.size() > kMaxPathLength) return L"a path longer than " + std::to_wstring(kMaxPathLength) + L" characters";
    for (wchar_t c : path) {
        // This one test catches both "C:\x" and "a.dll:stream".
        if (c == L':') return L"a drive letter or a stream (\":\") in the path";
        if (c == L'/') return L"a forward slash in the path (backslashes separate its parts)";
        if (c < 0x20 || std::wcschr(L"<>\"|?*", c) != nullptr)
            return L"a character that Windows does not allow in names";
    }
    // For example, "bin\a.dll" is checked as "bin" and then "a.dll". The empty return at the last
    // component means the path is acceptable.
    size_t start = 0;
    while (true) {
        const size_t end = path.find(L'\\', start);
        const std::wstring component = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // An empty first component means a leading backslash. A later one comes from "a\\b" or a
        // trailing backslash.
        if (component.empty())
            return start == 0 ? L"an absolute path" : L"an empty part in the path";
        // ".." is tested before the leading-dot rule so that it gets its own message.
        if (component == L"..") return L"\"..\" in the path";
        if (component[0] == L'.') return L"a part beginning with \".\" (the copy skips such entries)";
        if (component.back() == L'.' || component.back() == L' ')
            return L"a part ending in \".\" or a blank (Windows drops those)";
        if (component.size() > kMaxComponentLength) return L"a part longer than 255 characters";
        if (IsDeviceName(component)) return L"a device name in the path";
        if (end == std::wstring::npos) return {};
        start = end + 1;
    }
}

// Two characters make one digest byte, high nibble first: "a5" gives 10*16+5 = 165. Any length
// other than 64 characters is refused before the loop.
bool ParseHexDigest(std::string_view hex, CSha256Digest& digest) {
    if (hex.size() != 64) return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;  // upper case too: one spelling for one digest
    };
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = value(hex[2 * i]);
        const int low = value(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// A plain decimal number: digits only, no sign, no leading zero.
bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    // At most 19 digits, and 10^19-1 is below 2^64, so the loop cannot overflow. "0" alone is
    // accepted, "007" is not.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The limit applies to the parsed value, so "4294967297" fails against a 4 GiB limit even
    // though it parses.
    if (result > limit) return false;
    value = result;
    return true;
}

// Splits off the text up to the first blank; false when there is no blank.
bool TakeField(std::string_view& rest, std::string_view& field) {
    // Only the leading fields are taken this way; the path is the whole rest of the line, so it
    // may contain blanks. Two blanks in a row give an empty field, which the following parse then
    // refuses.
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return false;
    field = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return true;
}

class CManifestParser {
public:
    ManifestLoad Parse(std::string_view text, CPayloadManifest& result, std::wstring& error) {
        size_t lineNumber = 0;
        bool ended = false;
        while (!text.empty()) {
            const size_t newline = text.find('\n');
            std::string_view line = text.substr(0, newline);
            // Without a newline the last line takes all the remaining text, which ends the loop.
            text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++lineNumber;
            if (ended) return Fail(error, lineNumber, L"text after the \"end\" line");
            if (lineNumber == 1) {
                if (line != kPayloadManifestHeader)
                    return Fail(error, 1, L"not a payload manifest of version 1 (first line \"" +
                                              Widen(line.substr(0, 60)) + L"\")");
                continue;
            }
            std::wstring fault;
            if (!ParseLine(line, ended, fault)) return Fail(error, lineNumber, fault);
        }
        // lineNumber stays 0 only when the text was empty.
        if (lineNumber == 0) return Fail(error, 1, L"an empty manifest");
        if (!ended) return Fail(error, lineNumber, L"no \"end\" line: the manifest is cut short");

        // `result` is assigned only on success, so on any failure the caller's manifest is left as
        // it was. m_files is moved out, so one parser parses once.
        CPayloadManifest manifest;
        manifest.files = std::move(m_files);
        manifest.Index();
        std::wstring conflict;
        if (!CheckUnique(manifest, conflict)) {
            error = conflict;
            return ManifestLoad::Malformed;
        }
        result = std::move(manifest);
        return ManifestLoad::Ok;
    }

private:
    static ManifestLoad Fail(std::wstring& error, size_t line, const std::wstring& what) {
        error = L"payload manifest, line " + std::to_wstring(line) + L": " + what;
        return ManifestLoad::Malformed;
    }

    // Three kinds of line are accepted: "end <count>", "file <64 hex> <size> <path>" and "oem
    // <path>". Both entry kinds then share the path, OEM and count checks below.
    bool ParseLine(std::string_view line, bool& ended, std::wstring& fault) {
        std::string_view rest = line;
        std::string_view kind;
        if (!TakeField(rest, kind)) {
            fault = L"not an entry";
            return false;
        }
        CManifestFile file;
        if (kind == "end") {
            std::uint64_t count = 0;
            // The count must equal the entries read so far: three "file" lines, then "end 3".
            if (!ParseDecimal(rest, kMaxManifestEntries, count) || count != m_files.size()) {
                fault = L"the \"end\" line does not count the " + std::to_wstring(m_files.size()) + L" entries above it";
                return false;
            }
            ended = true;
            return true;
        }
        if (kind == "file") {
            std::string_view hex, size;
            if (!TakeField(rest, hex) || !ParseHexDigest(hex, file.sha256)) {
                fault = L"not a SHA-256 digest of 64 lower-case hex digits";
                return false;
            }
            if (!TakeField(rest, size) || !ParseDecimal(size, kMaxManifestFileSize, file.size)) {
                fault = L"not a file size (a decimal number of bytes up to 4 GiB)";
                return false;
            }
        } else if (kind == "oem") {
            file.oem = true;
        } else {
            fault = L"an unknown entry \"" + Widen(kind.substr(0, 20)) + L"\"";
            return false;
        }
        if (!Utf8ToWide(rest, file.relativePath)) {
            fault = L"a path that is not UTF-8";
            return false;
        }
        fault = PathFault(file.relativePath);
        if (!fault.empty()) return false;
        // OEM names must appear as "oem" entries and nowhere else, because the check skips them
        // and only their presence is recorded.
        if (file.oem != IsOemPath(file.relativePath)) {
            fault = file.oem ? L"an \"oem\" entry for a file that is not an OEM file"
                             : L"an OEM file listed with a digest (a distributor may change it)";
            return false;
        }
        // The limit is tested only after the line itself proved valid, so a malformed line reports
        // its own fault first.
        if (m_files.size() >= kMaxManifestEntries) {
            fault = L"more than " + std::to_wstring(kMaxManifestEntries) + L" entries";
            return false;
        }
        m_files.push_back(std::move(file));
        return true;
    }

    // An entry twice, or a file that is also the folder of another entry: one
    // path on disk cannot be both.
    static bool CheckUnique(const CPayloadManifest& manifest, std::wstring& conflict) {
        // Paths are folded and sorted, so a duplicate shows up as two neighbours. Then every
        // folder prefix of each path is searched for: with "bin" and "bin\a.dll" both listed, the
        // prefix "bin" of the second is found and reported.
        std::vector<std::wstring> folded;
        folded.reserve(manifest.files.size());
        for (const CManifestFile& file : manifest.files) folded.push_back(FoldedPathText(file.relativePath));
        std::vector<std::wstring> sorted = folded;
        std::sort(sorted.begin(), sorted.end());
        const auto duplicate = std::adjacent_find(sorted.begin(), sorted.end());
        if (duplicate != sorted.end()) {
            conflict = L"payload manifest: \"" + *duplicate + L"\" is listed twice (names are compared ignoring case)";
            return false;
        }
        for (const std::wstring& path : folded) {
            for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
                if (std::binary_search(sorted.begin(), sorted.end(), path.substr(0, slash))) {
                    conflict = L"payload manifest: \"" + path.substr(0, slash) + L"\" is listed as a file and is the folder of \"" +
                               path + L"\"";
                    return false;
                }
            }
        }
        return true;
    }

    std::vector<CManifestFile> m_files;
};

// --- the check of a package folder ---

struct CFileCheck {
    // kind None means the file matched. actualSize is the size the file reported, or the bytes
    // actually read when those differ. error holds the Windows code behind Missing or Unreadable.
    PayloadProblemKind kind = PayloadProblemKind::None;
    bool cancelled = false;
    std::uint64_t actualSize = 0;
    DWORD error = ERROR_SUCCESS;
};

// Whether a reparse point is a link to another name: a symbolic link or a
// junction. Wine reports its host symbolic links as reparse points without a
// tag (0), which no reparse point of Windows has: those are links too.
bool IsNameLink(DWORD reparseTag) { return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag); }

// A link at the path is refused; other reparse points (a cloud placeholder,
// a deduplicated file) are files whose system filter must see the read, so
// those are opened again normally.
CUniqueFileHandle OpenPackageFile(const std::wstring& path, DWORD& error, bool& refused) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so its tag can be
    // read before anything is followed. `refused` tells an existing but rejected entry apart from
    // a failed open.
    refused = false;
    // With read-only sharing, the open fails while another handle has the file open for writing,
    // and no writer can open it afterwards.
    const DWORD share = FILE_SHARE_READ;  // nobody writes it while it is read
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        error = ::GetLastError();
        return file;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        error = ::GetLastError();
        refused = true;
        return {};
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = ERROR_DIRECTORY;
        refused = true;
        return {};
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (IsNameLink(tag.ReparseTag)) {
            error = ERROR_CANT_ACCESS_FILE;
            refused = true;
            return {};
        }
        // The second open goes without the reparse flag, so the file system filter handles the
        // read.
        file.reset(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
        if (!file) error = ::GetLastError();
    }
    return file;
}

// The path of an open file or folder below its volume's root, as the file
// system names it ("\\work\\package\\Ventaro\\TavrinIP.exe"); empty when it
// gives none. Cheaper than GetFinalPathNameByHandleW, which also looks up the
// volume's drive letter: under Wine that doubled the check of 20,000 files.
std::wstring FinalPathOf(HANDLE handle) {
    // The first try leaves room for 1024 characters. On ERROR_MORE_DATA the buffer grows to 32768
    // characters and is tried once more. FileNameLength counts bytes, hence the division.
    std::vector<std::uint8_t> buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
        if (::GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(buffer.size())))
            return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
        if (::GetLastError() != ERROR_MORE_DATA) return {};
        buffer.resize(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    }
    return {};
}

// The package folder as the file system names it, once per check: a file
// whose own final path is not this plus its relative path was reached
// through a link (a linked folder on the way, or one of Wine's host symbolic
// links, which Wine follows and reports as plain files).
std::wstring FinalFolderPath(const std::wstring& folder) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened. Only attributes are
    // requested, with full sharing. On failure the result is empty, which turns off the final-path
    // comparison in CheckFile.
    CUniqueFileHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? FinalPathOf(handle.get()) : std::wstring();
}

// The order is open, path comparison, size, then content. A wrong size is reported without reading
// a byte.
CFileCheck CheckFile(const std::wstring& path, const std::wstring& finalFolder, const CManifestFile& expected,
                     std::vector<std::uint8_t>& buffer, CCopyControl* progress) {
    CFileCheck check;
    bool refused = false;
    CUniqueFileHandle file = OpenPackageFile(path, check.error, refused);
    if (!file) {
        // Only "not found" errors from an open that was not refused count as Missing. Refused
        // entries and every other error count as Unreadable.
        check.kind = !refused && (check.error == ERROR_FILE_NOT_FOUND || check.error == ERROR_PATH_NOT_FOUND)
                         ? PayloadProblemKind::Missing
                         : PayloadProblemKind::Unreadable;
        return check;
    }
    if (!finalFolder.empty()) {
        const std::wstring finalPath = FinalPathOf(file.get());
        // A file is rejected when it was reached by another route than finalFolder + "\" + its
        // relative path: with finalFolder "\work\pkg\Ventaro", "bin\a.dll" must resolve to
        // "\work\pkg\Ventaro\bin\a.dll", with case ignored. An empty final path skips this test.
        if (!finalPath.empty() &&
            FoldedPathText(finalPath) != FoldedPathText(finalFolder + L"\\" + expected.relativePath)) {
            check.error = ERROR_CANT_ACCESS_FILE;
            check.kind = PayloadProblemKind::Unreadable;
            return check;
        }
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        check.error = ::GetLastError();
        check.kind = PayloadProblemKind::Unreadable;
        return check;
    }
    check.actualSize = static_cast<std::uint64_t>(size.QuadPart);
    if (check.actualSize != expected.size) {
        check.kind = check.actualSize < expected.size ? PayloadProblemKind::Shorter : PayloadProblemKind::Longer;
        return check;
    }

    CSha256 digest;
    std::uint64_t read = 0;
    while (true) {
        // A stop request is seen before each chunk, so at most kReadChunk bytes are read after it.
        if (progress != nullptr && progress->ShouldStop()) {
            check.cancelled = true;
            return check;
        }
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            check.error = ::GetLastError();
            check.kind = PayloadProblemKind::Unreadable;
            return check;
        }
        if (got == 0) break;
        digest.Update(buffer.data(), got);
        read += got;
        // Bytes are counted as they are read, so a stopped or failing file still leaves its
        // partial bytes in doneBytes.
        if (progress != nullptr) progress->doneBytes += got;
        // Shared for reading only, the file cannot grow; a read past the size
        // taken above would mean it did.
        if (read > expected.size) break;
    }
    // The read total can differ from the size taken before only when the file changed meanwhile.
    // The loop breaks once the total exceeds the expected size.
    if (read != expected.size) {
        check.actualSize = read;
        check.kind = read < expected.size ? PayloadProblemKind::Shorter : PayloadProblemKind::Longer;
        return check;
    }
    if (digest.Finish() != expected.sha256) check.kind = PayloadProblemKind::Different;
    // doneFiles counts every file read to its end, including one whose digest then differs.
    if (progress != nullptr) ++progress->doneFiles;
    return check;
}

// Recurses through real folders but not through linked ones: a linked folder is reported as an
// extra entry itself. Names starting with a dot are skipped by the listing.
void ListExtraFiles(const std::wstring& folder, const std::wstring& relativeFolder, const CPayloadManifest& manifest,
                    std::vector<std::wstring>& extraFiles) {
    const CFolderListing listing = ListFolder(folder, ListingSkip::DotNames);
    // Not-found errors are not logged; the listing is then empty and nothing is added.
    if (!listing.ok() && listing.error != ERROR_FILE_NOT_FOUND && listing.error != ERROR_PATH_NOT_FOUND)
        LogApiFailure(listing.failedApi, folder, listing.error);
    for (const CFolderEntry& entry : listing.entries) {
        const std::wstring& name = entry.name;
        const std::wstring relativePath = relativeFolder.empty() ? name : relativeFolder + L"\\" + name;
        const bool isFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsNameLink(entry.reparseTag);
        if (isFolder && !isLink) {
            ListExtraFiles(folder + L"\\" + name, relativePath, manifest, extraFiles);
            continue;
        }
        // The install-time marker is allowed only at the top of the package folder.
        if (relativeFolder.empty() && ::lstrcmpiW(name.c_str(), kInstallTimeFileName) == 0) continue;
        // A file named by the manifest, or carrying an OEM name at any depth, is expected.
        // Everything else, including a linked folder, is extra.
        if (!isFolder && (manifest.Find(relativePath) != nullptr || IsOemPath(relativePath))) continue;
        extraFiles.push_back(relativePath);
    }
}

}  // namespace

// Builds (folded path, index) pairs sorted for binary search in Find. It must run again after
// `files` changes.
void CPayloadManifest::Index() {
    m_byFoldedPath.clear();
    m_byFoldedPath.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) m_byFoldedPath.emplace_back(FoldedPathText(files[i].relativePath), i);
    std::sort(m_byFoldedPath.begin(), m_byFoldedPath.end());
}

const CManifestFile* CPayloadManifest::Find(const std::wstring& relativePath) const {
    const std::wstring key = FoldedPathText(relativePath);
    // When the index does not match `files` in size, as in a manifest filled without Index, Find
    // falls back to a linear scan over folded paths.
    if (m_byFoldedPath.size() == files.size()) {
        const auto at = std::lower_bound(m_byFoldedPath.begin(), m_byFoldedPath.end(), std::make_pair(key, size_t(0)));
        if (at != m_byFoldedPath.end() && at->first == key && at->second < files.size()) return &files[at->second];
        return nullptr;
    }
    for (const CManifestFile& file : files)
        if (FoldedPathText(file.relativePath) == key) return &file;
    return nullptr;
}

// OEM entries have no size and are never read, so the total is what a check that runs to its end
// adds to doneBytes.
std::uint64_t CPayloadManifest::TotalBytes() const noexcept {
    std::uint64_t total = 0;
    for (const CManifestFile& file : files)
        if (!file.oem) total += file.size;
    return total;
}

// Only running out of memory is caught; every other fault of the text is returned as Malformed by
// the parser.
ManifestLoad ParsePayloadManifest(std::string_view text, CPayloadManifest& manifest, std::wstring& error) noexcept {
    try {
        CManifestParser parser;
        return parser.Parse(text, manifest, error);
    } catch (const std::bad_alloc&) {
        error = L"payload manifest: out of memory while reading it";
        return ManifestLoad::Malformed;
    }
}

ManifestLoad LoadPayloadManifestFromModule(HMODULE module, CPayloadManifest& manifest, std::wstring& error) noexcept {
    // No resource, or an empty one, gives Missing, which is kept apart from Malformed text. The
    // bytes carry no terminator, so their length comes from SizeofResource.
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(TAVRIN_PAYLOAD_MANIFEST_RESOURCE), RT_RCDATA);
    if (resource == nullptr) return ManifestLoad::Missing;
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(module, resource);
    if (bytes == nullptr || size == 0) return ManifestLoad::Missing;
    return ParsePayloadManifest(std::string_view(static_cast<const char*>(bytes), size), manifest, error);
}

ManifestLoad LoadEmbeddedPayloadManifest(CPayloadManifest& manifest, std::wstring& error) noexcept {
    return LoadPayloadManifestFromModule(::GetModuleHandleW(nullptr), manifest, error);
}

// Only the last name of the path is compared, case-insensitively, so "a\b\<oem name>" counts as
// OEM too. Out of memory gives false.
bool IsOemPath(const std::wstring& relativePath) noexcept {
    try {
        const std::wstring name = FileNameOf(relativePath);
        for (const wchar_t* oem : kOemFileNames)
            if (::lstrcmpiW(name.c_str(), oem) == 0) return true;
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Extras are listed first, so they are returned with a damage report as well. On Cancelled, and
// when memory runs out, `extraFiles` is left unchanged, and `problem` is set only on Damaged.
PayloadCheck CheckPackageAgainstManifest(const std::wstring& ventaroFolder, const CPayloadManifest& manifest,
                                         CPayloadProblem& problem, std::vector<std::wstring>& extraFiles,
                                         CCopyControl* progress) noexcept {
    try {
        std::vector<std::wstring> extras;
        ListExtraFiles(ventaroFolder, L"", manifest, extras);
        std::vector<std::uint8_t> buffer(kReadChunk);
        const std::wstring finalFolder = FinalFolderPath(ventaroFolder);
        for (const CManifestFile& expected : manifest.files) {
            // A stop is also seen between files, in addition to between chunks within CheckFile.
            if (progress != nullptr && progress->ShouldStop()) return PayloadCheck::Cancelled;
            if (expected.oem) continue;
            const std::wstring path = ventaroFolder + L"\\" + expected.relativePath;
            const CFileCheck check = CheckFile(path, finalFolder, expected, buffer, progress);
            if (check.cancelled) return PayloadCheck::Cancelled;
            if (check.kind == PayloadProblemKind::None) continue;
            CPayloadProblem found;
            found.kind = check.kind;
            found.relativePath = expected.relativePath;
            found.path = path;
            found.expectedSize = expected.size;
            found.actualSize = check.actualSize;
            found.error = check.error;
            LogDiagnostic(L"package damaged: " + path + L": " + PayloadProblemText(found) + L"\n");
            problem = std::move(found);
            extraFiles = std::move(extras);
            return PayloadCheck::Damaged;
        }
        extraFiles = std::move(extras);
        return PayloadCheck::Ok;
    } catch (const std::bad_alloc&) {
        CPayloadProblem found;
        found.kind = PayloadProblemKind::Unreadable;
        found.path = ventaroFolder;
        found.error = ERROR_NOT_ENOUGH_MEMORY;
        problem = std::move(found);
        return PayloadCheck::Damaged;
    }
}

// Missing and Unreadable have texts of their own; Shorter, Longer and Different share the one
// about wrong content.
std::wstring DamagedPackageMessage(const CPayloadProblem& problem) {
    const std::wstring again = L"\n\n请重新下载安装包后再安装。";
    switch (problem.kind) {
    case PayloadProblemKind::Missing:
        return L"安装包不完整，缺少文件：\n" + problem.path +
               L"\n\n可能是安装包没有下载完整，或者该文件被安全软件删除或隔离。" + again;
    case PayloadProblemKind::Unreadable:
        return L"无法读取安装包中的文件：\n" + problem.path + L"\n\n原因：" + SystemMessageText(problem.error) +
               L"\n\n可能是该文件被安全软件锁定或隔离。" + again;
    default:
        return L"安装包已损坏，文件内容不正确：\n" + problem.path +
               L"\n\n可能是安装包没有下载完整，或者该文件被安全软件修改或隔离。" + again;
    }
}

std::wstring MissingManifestMessage() {
    return L"安装程序已损坏：其中没有安装文件清单，无法确认安装包是否完整。\n\n"
           L"可能是安装程序没有下载完整，或者被安全软件修改。\n\n请重新下载安装包后再安装。";
}

// One-line log text. For example, Shorter with actualSize 100 and expectedSize 120 gives "shorter:
// 100 of 120 bytes".
std::wstring PayloadProblemText(const CPayloadProblem& problem) {
    const std::wstring expected = std::to_wstring(problem.expectedSize);
    switch (problem.kind) {
    case PayloadProblemKind::None:
        return L"no problem";
    case PayloadProblemKind::Missing:
        return L"missing (" + SystemReasonText(problem.error) + L")";
    case PayloadProblemKind::Shorter:
        return L"shorter: " + std::to_wstring(problem.actualSize) + L" of " + expected + L" bytes";
    case PayloadProblemKind::Longer:
        return L"longer: " + std::to_wstring(problem.actualSize) + L" bytes instead of " + expected;
    case PayloadProblemKind::Different:
        return L"different content (" + expected + L" bytes, another SHA-256)";
    case PayloadProblemKind::Unreadable:
        return L"unreadable (" + SystemReasonText(problem.error) + L")";
    }
    // Reached only for a value outside the listed kinds.
    return L"unknown problem";
}
