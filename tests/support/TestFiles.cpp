// Files and folders of the test programs; see TestFiles.h.
#include "tests/support/TestFiles.h"

#include "system/UniqueHandle.h"
#include "tests/support/HostLinks.h"
#include "tests/support/Polling.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace testsupport {

namespace {

// FindFirstFileW also lists "." and "..", and recursing into them would never end.
bool IsDotEntry(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

// The entries of one folder with their attributes (no "." and "..").
std::vector<std::pair<std::wstring, DWORD>> FolderEntries(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, DWORD>> entries;
    WIN32_FIND_DATAW entry{};
    // A folder that is missing or cannot be read gives an empty list.
    CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) return entries;
    do {
        if (!IsDotEntry(entry.cFileName)) entries.emplace_back(entry.cFileName, entry.dwFileAttributes);
    } while (::FindNextFileW(find.get(), &entry));
    return entries;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsRealFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(attributes); }

// Paths in `found` are relative to `root`, and with markFolders a folder gets a trailing
// backslash. For a root holding a\b.txt, ListTree(root, true) gives "a\" and "a\b.txt". With
// filesOnly, folders are left out of the list but real ones are still walked.
void CollectTree(const std::wstring& root, const std::wstring& relative, bool filesOnly, bool markFolders,
                 std::vector<std::wstring>& found) {
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    for (const auto& [name, attributes] : FolderEntries(folder)) {
        const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!filesOnly || !isFolder) found.push_back(isFolder && markFolders ? child + L"\\" : child);
        // What a link points at is not part of the tree.
        if (IsRealFolder(attributes)) CollectTree(root, child, filesOnly, markFolders, found);
    }
}

// Children are removed before their folder, since RemoveDirectoryW needs the folder empty. The
// read-only attribute is cleared first, because deleting a read-only entry fails. Failures are
// ignored, so callers check Exists afterwards.
void RemoveEntry(const std::wstring& path, DWORD attributes) {
    if (IsLink(attributes)) {
        RemoveLinkItself(path, attributes);
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!::DeleteFileW(path.c_str())) RemoveLinkItself(path, attributes);  // maybe a dangling host link
        return;
    }
    for (const auto& [name, childAttributes] : FolderEntries(path)) RemoveEntry(path + L"\\" + name, childAttributes);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(path.c_str());
}

// Removes every link below the real folder `path` first: once a link's
// target is gone, Wine no longer reports it as a link and cannot remove it.
void RemoveLinksBelow(const std::wstring& path) {
    // Links are removed here without being entered; only real folders are walked further.
    for (const auto& [name, attributes] : FolderEntries(path)) {
        if (IsLink(attributes)) {
            RemoveLinkItself(path + L"\\" + name, attributes);
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveLinksBelow(path + L"\\" + name);
        }
    }
}

}  // namespace

// GetTempPathW returns the size it needs when the buffer is too small, so a length above MAX_PATH
// gives an empty folder. Trailing backslashes are stripped so callers can join with "\":
// "C:\Temp\" becomes "C:\Temp".
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring folder(buffer, length <= MAX_PATH ? length : 0);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// GetModuleFileNameW returns the full buffer size when it cuts the name short, so the buffer
// doubles (260, 520, 1040, …) until the length comes back smaller. The result has no trailing
// backslash.
std::wstring TestProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring HelperPath(const std::wstring& fileName) { return TestProgramFolder() + L"\\" + fileName; }

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Parents are created first. "slash > 2" stops at the drive root: in "C:\a" the slash at index 2
// belongs to the root, so "C:" is never created. A folder made at the same moment by someone else
// still counts as success through IsFolder.
bool MakeFolders(const std::wstring& folder) {
    if (folder.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = folder.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 2) MakeFolders(folder.substr(0, slash));
    return ::CreateDirectoryW(folder.c_str(), nullptr) || IsFolder(folder);
}

// CREATE_ALWAYS truncates an existing file. Attributes such as read-only are set only after the
// handle is closed, so they cannot block the write.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    CUniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        return false;
    }
    file.reset();
    return attributes == FILE_ATTRIBUTE_NORMAL || ::SetFileAttributesW(path.c_str(), attributes);
}

// Reads in 4096-byte chunks until ReadFile fails or reports 0 bytes at end of file. A missing file
// reads as empty, the same as an empty one. The sharing flags allow reading a file another process
// still has open.
std::string ReadFileBytes(const std::wstring& path) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    return bytes;
}

// Sorting makes the result independent of the order the folder is listed in.
std::vector<std::wstring> ListFiles(const std::wstring& root) {
    std::vector<std::wstring> files;
    CollectTree(root, std::wstring(), true, false, files);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::wstring> ListTree(const std::wstring& root, bool markFolders) {
    std::vector<std::wstring> entries;
    CollectTree(root, std::wstring(), false, markFolders, entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Unlike CollectTree, this does not check for links, so a linked folder is copied as a plain
// folder. An existing target folder is reused and its files are overwritten. The first failure
// stops the copy and leaves it partial.
bool CopyFolderTree(const std::wstring& from, const std::wstring& to) {
    if (!::CreateDirectoryW(to.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((from + L"\\*").c_str(), &entry));
    if (!find) return false;
    do {
        if (IsDotEntry(entry.cFileName)) continue;
        const std::wstring source = from + L"\\" + entry.cFileName;
        const std::wstring target = to + L"\\" + entry.cFileName;
        const bool copied = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                ? CopyFolderTree(source, target)
                                : ::CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
        if (!copied) return false;
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

// Links are removed first, while their targets still exist. If `path` is itself a link, only the
// link is removed.
void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (IsRealFolder(attributes)) RemoveLinksBelow(path);
    RemoveEntry(path, attributes);
}

bool WaitUntilGone(const std::wstring& path, DWORD timeoutMs) {
    return WaitFor([&] { return !Exists(path); }, timeoutMs, 50);
}

bool WaitUntilPresent(const std::wstring& path, DWORD timeoutMs) {
    return WaitFor([&] { return Exists(path); }, timeoutMs, 50);
}

// Rereads the whole file every 20 ms and returns the last content read, even if fewer lines had
// arrived by limitMs. Only '\n' is counted, so a last line without a newline does not count.
std::string WaitForLines(const std::wstring& path, std::size_t lines, DWORD limitMs) {
    std::string content;
    WaitFor(
        [&] {
            content = ReadFileBytes(path);
            return static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) >= lines;
        },
        limitMs, 20);
    return content;
}

// One trailing '\r' is stripped per line, and content ending in '\n' gives no empty last entry.
// "a\r\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, and empty content gives none.
std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace testsupport
