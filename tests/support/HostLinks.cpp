// Links planted by tests; see HostLinks.h.
#include "tests/support/HostLinks.h"

#include "system/UniqueHandle.h"
#include "tests/support/Polling.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

namespace testsupport {

namespace {

constexpr DWORD kHostCommandMs = 10000;

// Runs a host program through the Z: drive. Its process object under Wine
// ends at once, before the program has run: callers wait for its effect.
bool RunHostCommand(const std::wstring& commandLine) {
    CChild child;
    if (!StartChild(commandLine, child)) return false;
    ::WaitForSingleObject(child.process.get(), kHostCommandMs);
    return true;
}

std::wstring Quoted(const std::string& hostPath) { return L"\"" + Widen(hostPath) + L"\""; }

}  // namespace

std::string HostPath(const std::wstring& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return std::string();
    char* name = convert(path.c_str());
    if (!name) return std::string();
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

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
        handle.reset();
        ::RemoveDirectoryW(link.c_str());
    }
    const std::string hostLink = HostPath(link);
    const std::string hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty()) return LinkKind::None;
    RunHostCommand(L"Z:\\bin\\ln -s " + Quoted(hostTarget) + L" " + Quoted(hostLink));
    const bool made = WaitFor(
        [&] {
            const DWORD attributes = ::GetFileAttributesW(link.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        },
        kHostCommandMs, 50);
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

bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
    const std::string hostLink = HostPath(link);
    const std::string hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty()) return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) != FALSE;
    if (!RunHostCommand(L"Z:\\bin\\ln -s " + Quoted(hostTarget) + L" " + Quoted(hostLink))) return false;
    // The name shows in its folder also when the link dangles.
    return WaitFor(
        [&] {
            WIN32_FIND_DATAW found{};
            return static_cast<bool>(CUniqueFindHandle(::FindFirstFileW(link.c_str(), &found)));
        },
        kHostCommandMs, 20);
}

bool RemoveLinkItself(const std::wstring& path, DWORD attributes) {
    const std::string host = HostPath(path);
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Under Wine, DeleteFileW on a host link to a file deletes the file it
    // leads to and leaves the link: such a link goes through the host's "rm"
    // only.
    if (host.empty() || folder) {
        if (folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) return true;
        if (host.empty()) return false;
    }
    RunHostCommand(L"Z:\\bin\\rm -f " + Quoted(host));
    return WaitFor([&] { return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; }, kHostCommandMs, 50);
}

}  // namespace testsupport
