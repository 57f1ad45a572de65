// Helpers of the uninstaller tests (see the header).
#include "tests/uninstaller/UninstallTestSupport.h"

#include "system/ProgramIdentity.h"
#include "system/UniqueHandle.h"

#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The tests that link this stand in for the uninstaller: its log file, its
// report's type and version. Set before main, before any test or worker runs.
[[maybe_unused]] const bool g_bRunsAsUninstaller = (SetProgramIdentity(kUninstallerIdentity), true);

}  // namespace

namespace uninstalltest {

namespace {

// GetTempPathW returns the folder with a trailing backslash and a length without the terminator.
// The trailing backslashes are dropped so callers can append "\\name".
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring folder(buffer, length);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Returns true once the process has started, not when the command succeeded. The command line is
// copied into a writable buffer because CreateProcessW may modify it.
bool RunHostCommand(const std::wstring& commandLine) {
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    CUniqueHandle process(info.hProcess);
    CUniqueHandle thread(info.hThread);
    // A host program's process object under Wine ends at once, before the
    // program has run: callers wait for its effect instead.
    ::WaitForSingleObject(process.get(), 10000);
    return true;
}

// Waits until `done` holds, at most five seconds.
template <typename Condition>
bool WaitFor(Condition done) {
    // 100 tries 50 ms apart give about five seconds, plus one last check after the final sleep.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (done()) return true;
        ::Sleep(50);
    }
    return done();
}

std::wstring Widen(const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    // The bytes are read as UTF-8. The first call only measures the length; the second fills the
    // string of that size.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// First tries the Windows removal that matches the entry's kind. If that fails and a host path
// exists, the host's rm is run through the Z: drive, and the function waits up to five seconds for
// the path to vanish. Without a host path it returns false.
bool RemoveLinkItself(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) {
        return true;
    }
    // Wine cannot remove a host symbolic link to a folder that holds files.
    const std::string host = HostPath(path);
    if (host.empty()) return false;
    RunHostCommand(L"Z:\\bin\\rm -f \"" + Widen(host) + L"\"");
    return WaitFor([&] { return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

}  // namespace

// Names the folder "<temp>\\<stem>-<process id>-<tick count>-<counter>", for example
// "Removal-1234-5678-1". It keeps raising the counter until CreateDirectoryW makes a new folder,
// so two fixtures never share one.
CScratchFolder::CScratchFolder(const std::wstring& stem) {
    static unsigned counter = 0;
    for (;;) {
        m_strPath = TempFolder() + L"\\" + stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++counter);
        if (::CreateDirectoryW(m_strPath.c_str(), nullptr)) break;
    }
}

CScratchFolder::~CScratchFolder() { RemoveTree(m_strPath); }

namespace {

// Links are removed as links and never followed, so a link's target keeps its contents. Files have
// their attributes reset first so that read-only files can be deleted.
void RemoveEntry(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLinkItself(path, attributes);
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!::DeleteFileW(path.c_str())) RemoveLinkItself(path, attributes);  // maybe a dangling host link
        return;
    }
    std::vector<std::pair<std::wstring, DWORD>> children;
    WIN32_FIND_DATAW entry{};
    {
        CUniqueFindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (find) {
            do {
                if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0) {
                    children.emplace_back(entry.cFileName, entry.dwFileAttributes);
                }
            } while (::FindNextFileW(find.get(), &entry));
        }
    }
    // Children are removed depth first; the folder itself is removed only after them, since
    // RemoveDirectoryW needs it empty.
    for (const auto& [name, childAttributes] : children) RemoveEntry(path + L"\\" + name, childAttributes);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(path.c_str());
}

// Removes every link below the real folder `path`: once a link's target is
// gone, Wine no longer reports it as a link and cannot remove it.
void RemoveLinksBelow(const std::wstring& path) {
    std::vector<std::pair<std::wstring, DWORD>> children;
    WIN32_FIND_DATAW entry{};
    {
        CUniqueFindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (!find) return;
        do {
            if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0) {
                children.emplace_back(entry.cFileName, entry.dwFileAttributes);
            }
        } while (::FindNextFileW(find.get(), &entry));
    }
    // Descends only into real folders. A link is removed where it stands, never entered.
    for (const auto& [name, attributes] : children) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            RemoveLinkItself(path + L"\\" + name, attributes);
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveLinksBelow(path + L"\\" + name);
        }
    }
}

}  // namespace

// A missing path is left alone. For a real folder, every link below is removed before anything
// else is deleted, because deleting a target first would leave links that can no longer be
// removed.
void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveLinksBelow(path);
    }
    RemoveEntry(path, attributes);
}

// An existing path gives true only if it is a folder. Otherwise the parent is made first, with the
// result ignored, and only the last CreateDirectoryW decides the result.
bool MakeFolders(const std::wstring& folder) {
    if (folder.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = folder.find_last_of(L'\\');
    // "slash > 2" stops at the drive. For "C:\\a\\b", the parent "C:\\a" is made, but its own
    // parent "C:" is never attempted because the slash there is at 2.
    if (slash != std::wstring::npos && slash > 2) MakeFolders(folder.substr(0, slash));
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Makes the parent folders, then truncates or creates the file. Attributes other than normal, such
// as read-only, are applied after the handle is closed.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    CUniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
    file.reset();
    return attributes == FILE_ATTRIBUTE_NORMAL || ::SetFileAttributesW(path.c_str(), attributes);
}

std::string ReadFileBytes(const std::wstring& path) {
    // Opens with full sharing so that files held open by other processes can still be read. A
    // missing or unopenable file gives an empty string, the same as an empty file.
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Lists every entry below `root` as a path relative to it, folders included. Links are listed but
// not entered. A missing root gives an empty list. For example, a root holding "a\\b.txt" gives
// {"a", "a\\b.txt"}.
std::vector<std::wstring> ListTree(const std::wstring& root) {
    std::vector<std::wstring> found;
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& relative) {
        const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
        WIN32_FIND_DATAW entry{};
        CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
        if (!find) return;
        do {
            if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
            const std::wstring child = relative.empty() ? entry.cFileName : relative + L"\\" + entry.cFileName;
            found.push_back(child);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                walk(child);
            }
        } while (::FindNextFileW(find.get(), &entry));
    };
    walk(std::wstring());
    // Sorted by plain wide-string order, so two listings of the same tree compare equal whatever
    // order the file system returned.
    std::sort(found.begin(), found.end());
    return found;
}

// Looks up wine_get_unix_file_name in kernel32 at run time. Where it is absent, the result is an
// empty string, and callers take that to mean there is no host path.
std::string HostPath(const std::wstring& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto convert = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!convert) return std::string();
    char* name = convert(path.c_str());
    if (!name) return std::string();
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// First tries a junction: an empty folder opened as a reparse point and given mount-point data. If
// that fails, it falls back to a host symbolic link. It returns None when neither works.
LinkKind CreateFolderLink(const std::wstring& link, const std::wstring& target) {
    if (::CreateDirectoryW(link.c_str(), nullptr)) {
        CUniqueFileHandle handle(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (handle) {
            // REPARSE_DATA_BUFFER of a mount point: tag, sizes, then the
            // substitute name "\??\<target>" and an empty print name.
            const std::wstring substitute = L"\\??\\" + target;
            const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
            std::vector<BYTE> data(8 + 8 + substituteBytes + 2 * sizeof(wchar_t), 0);
            const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
            const USHORT dataLength = static_cast<USHORT>(data.size() - 8);
            const USHORT printOffset = static_cast<USHORT>(substituteBytes + sizeof(wchar_t));
            std::memcpy(&data[0], &tag, 4);
            std::memcpy(&data[4], &dataLength, 2);
            std::memcpy(&data[10], &substituteBytes, 2);  // substitute offset 0 at [8]
            std::memcpy(&data[12], &printOffset, 2);      // print length 0 at [14]
            std::memcpy(&data[16], substitute.data(), substituteBytes);
            DWORD returned = 0;
            if (::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                  nullptr, 0, &returned, nullptr)) {
                return LinkKind::Junction;
            }
        }
        // The handle is closed before RemoveDirectoryW, so the half-made folder can be removed
        // before the fallback.
        handle.reset();
        ::RemoveDirectoryW(link.c_str());
    }
    const std::string hostLink = HostPath(link);
    const std::string hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty()) return LinkKind::None;
    RunHostCommand(L"Z:\\bin\\ln -s \"" + Widen(hostTarget) + L"\" \"" + Widen(hostLink) + L"\"");
    // The link counts as made only once Windows reports the path as a reparse point, checked for
    // up to five seconds.
    const bool made = WaitFor([&] {
        const DWORD attributes = ::GetFileAttributesW(link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    });
    return made ? LinkKind::HostSymlink : LinkKind::None;
}

const char* LinkKindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::Junction:
            return "junction";
        case LinkKind::HostSymlink:
            return "host symbolic link";
        default:
            return "none";
    }
}

CUniqueHandle StartProgram(const std::wstring& program, const std::wstring& arguments, const wchar_t* environmentName,
                    const wchar_t* environmentValue) {
    // The program path is quoted as the first token so that spaces in it survive.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    // The child inherits this process's environment, so the variable is set only around
    // CreateProcessW and then removed. After the call it is gone from this process whatever value
    // it had before.
    if (environmentName) ::SetEnvironmentVariableW(environmentName, environmentValue);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &info);
    if (environmentName) ::SetEnvironmentVariableW(environmentName, nullptr);
    if (!started) return CUniqueHandle();
    // The thread handle is closed on return; the caller owns the process handle, which is empty on
    // failure.
    CUniqueHandle thread(info.hThread);
    return CUniqueHandle(info.hProcess);
}

bool WaitUntilGone(const std::wstring& path, DWORD timeoutMs) {
    // GetTickCount64 does not wrap, so the deadline is a plain sum. The path is polled every 50
    // ms.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (Exists(path)) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(50);
    }
    return true;
}

bool WaitUntilPresent(const std::wstring& path, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!Exists(path)) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(50);
    }
    return true;
}

std::wstring TestProgramFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    // The folder of the running test executable, without a trailing backslash.
    return path.substr(0, path.find_last_of(L'\\'));
}

// Saves only whether the key exists and its REG_SZ values; other value types and subkeys are not
// kept.
CRegistryKeyBackup::CRegistryKeyBackup(HKEY root, const std::wstring& subkey) : m_hRoot(root), m_strSubkey(subkey) {
    CUniqueRegKey key;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    m_bExisted = true;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        DWORD nameLength = 256;
        wchar_t value[2048] = {};
        // One character is held back so a string stored without a terminator still ends in the
        // zeroed buffer.
        DWORD valueBytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        // Enumeration stops at the first failure, which includes reaching the end of the values.
        if (::RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(value),
                            &valueBytes) != ERROR_SUCCESS) {
            break;
        }
        if (type == REG_SZ) m_values.emplace_back(name, value);
    }
}

// Deletes the key with everything added during the test, then rebuilds it only if it existed
// before. If the key had no string values, it is recreated empty; if it never existed, it stays
// absent.
CRegistryKeyBackup::~CRegistryKeyBackup() {
    ::RegDeleteTreeW(m_hRoot, m_strSubkey.c_str());
    if (!m_bExisted) return;
    for (const auto& [name, value] : m_values) SetRegistryString(m_hRoot, m_strSubkey, name, value);
    if (m_values.empty()) {
        CUniqueRegKey key;
        ::RegCreateKeyExW(m_hRoot, m_strSubkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    }
}

bool SetRegistryString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    CUniqueRegKey key;
    if (::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The byte count includes the terminating null of the string.
    return ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegistryValueExists(HKEY root, const std::wstring& subkey, const std::wstring& name) {
    CUniqueRegKey key;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    return ::RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryKeyExists(HKEY root, const std::wstring& subkey) {
    CUniqueRegKey key;
    return ::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace uninstalltest
