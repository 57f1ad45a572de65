// Depth-first deletion that never leaves the tree it was given, decided on
// handles; see DeleteTree.h.
#include "system/DeleteTree.h"

#include "system/DiagnosticLog.h"
#include "system/FolderHandle.h"
#include "system/FolderTree.h"
#include "system/PathText.h"
#include "system/UniqueHandle.h"

#include <winternl.h>

#include <vector>

namespace {

// Deeper than any product tree; the walk stops there rather than run out of stack.
constexpr int kMaxDepth = 200;

// NtOpenFile options: the entry itself (a link is not followed), folders
// too, waits done by the system.
constexpr ULONG kOpenReparsePoint = 0x00200000;    // FILE_OPEN_REPARSE_POINT
constexpr ULONG kOpenForBackupIntent = 0x00004000; // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG kSynchronousIo = 0x00000020;       // FILE_SYNCHRONOUS_IO_NONALERT

// Deleting an entry needs DELETE; walking a folder does not. A folder is
// walked on a handle without it, because any process whose current folder
// it is (the uninstaller's own starter, a script and its console) holds it
// in a way that refuses DELETE, and what lies below must still go.
constexpr DWORD kEntryRights = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD kWalkRights = SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// A process whose current folder was the product folder (the product's
// script, the console that served it) may take a moment to let go of it.
constexpr int kRootAttempts = 6;
constexpr DWORD kRootRetryMs = 100;

using NtOpenFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);

// ntdll is mapped into every process before its first line, from System32:
// nothing is loaded or searched here.
struct CNtCalls {
    NtOpenFileCall openFile = nullptr;
    StatusToErrorCall statusToError = nullptr;
    CNtCalls() noexcept {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return;
        openFile = reinterpret_cast<NtOpenFileCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtOpenFile")));
        statusToError = reinterpret_cast<StatusToErrorCall>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
};

const CNtCalls& NtCalls() noexcept {
    static const CNtCalls calls;
    return calls;
}

void ReportLeftLink(const std::wstring& path, const std::wstring& target) noexcept {
    try {
        LogDiagnostic(L"Left the link " + path + L" (to " + target +
                      L"): this system follows it on deletion, and what it points at is not ours\n");
    } catch (...) {
    }
}

// Opens `name` in `folder` as itself. Invalid handle with `error` set on failure.
CUniqueFileHandle OpenRelative(HANDLE folder, const std::wstring& name, DWORD rights, DWORD& error) {
    CUniqueFileHandle opened;
    const CNtCalls& calls = NtCalls();
    if (!calls.openFile || !calls.statusToError) {
        error = ERROR_PROC_NOT_FOUND;
        return opened;
    }
    UNICODE_STRING text{};
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    // Folders are held without delete sharing: no one renames them away
    // while the walk is inside. Files may be shared for deletion: one moved
    // elsewhere meanwhile is still the product's file.
    const ULONG share = (rights & FILE_TRAVERSE) ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const NTSTATUS result = calls.openFile(&handle, rights, &attributes, &status, share,
                                           kOpenReparsePoint | kOpenForBackupIntent | kSynchronousIo);
    if (result < 0) {
        error = calls.statusToError(result);
        return opened;
    }
    opened.reset(handle);
    return opened;
}

// Marks what `handle` is open on for deletion; it goes when the handle closes.
bool MarkForDeletion(HANDLE handle, DWORD& error) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition))) return true;
    error = ::GetLastError();
    return false;
}

// A read-only file or folder refuses deletion: the attribute goes first.
void ClearReadOnly(HANDLE handle, DWORD attributes, const std::wstring& path) {
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return;
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    if (basic.FileAttributes != FILE_ATTRIBUTE_NORMAL) basic.FileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic))) {
        LogApiFailure(L"SetFileInformationByHandle(FileBasicInfo)", path, ::GetLastError());
    }
}

// What an opened entry turned out to be, judged through its handle.
enum class EntryKind {
    Plain = 0,           // a file or folder at exactly its path
    LinkItself = 1,      // the link was opened as itself: deleting it removes the link only
    ResolvedLink = 2,    // the system followed a link on open: its target was opened
};

// The attributes of an opened entry. GetFileInformationByHandle would also
// ask for the volume: 0.7 ms an entry under Wine, most of a large removal.
bool AttributesOfHandle(HANDLE handle, DWORD& attributes) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return false;
    attributes = basic.FileAttributes;
    return true;
}

EntryKind JudgeOpened(HANDLE handle, DWORD attributes, const std::wstring& path, std::wstring& openedPath) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::LinkItself;
    openedPath = FinalPathOfHandle(handle);
    // Wine reports its host symbolic links as plain entries of their
    // target, whatever the open asked for: only the final path tells.
    if (openedPath.empty() || !SamePathText(openedPath, path)) return EntryKind::ResolvedLink;
    return EntryKind::Plain;
}

class CTreeWalk {
public:
    explicit CTreeWalk(const CDeleteTreeHooks* hooks) : m_pHooks(hooks) {}

    // Deletes the entries of the open folder `folder` (at `path`), depth
    // first. True when every entry went.
    bool DeleteEntries(HANDLE folder, const std::wstring& path, int depth) {
        const CFolderListing listing = ListFolderOf(folder, ListingSkip::DotAndDotDot);
        if (!listing.ok()) {
            LogApiFailure(listing.failedApi, path, listing.error);
            return false;
        }
        if (m_pHooks && m_pHooks->afterListing) m_pHooks->afterListing(path);
        bool all = true;
        for (const CFolderEntry& entry : listing.entries) all = DeleteEntry(folder, path, entry, depth) && all;
        return all;
    }

private:
    bool DeleteEntry(HANDLE folder, const std::wstring& folderPath, const CFolderEntry& entry, int depth) {
        const std::wstring path = folderPath + L"\\" + entry.name;
        const bool listedAsFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                    !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (listedAsFolder && !EmptyFolder(folder, entry.name, path, depth)) return false;
        return DeleteOpenedAfresh(folder, entry.name, path);
    }

    // `name` of `folder` opened as itself with `rights`, and its attributes
    // read through that handle; an empty handle (the failure logged) when
    // either could not be had.
    static CUniqueFileHandle OpenWithAttributes(HANDLE folder, const std::wstring& name, const std::wstring& path,
                                                DWORD rights, DWORD& attributes) {
        DWORD error = ERROR_SUCCESS;
        CUniqueFileHandle opened = OpenRelative(folder, name, rights, error);
        if (!opened) {
            LogApiFailure(L"NtOpenFile", path, error);
            return opened;
        }
        if (!AttributesOfHandle(opened.get(), attributes)) {
            LogApiFailure(L"GetFileInformationByHandleEx(FileBasicInfo)", path, ::GetLastError());
            opened.reset();
        }
        return opened;
    }

    // Walks the folder `name` of `folder` on a handle of its own. False when
    // it is a link the system resolves (left), cannot be opened, or is too deep.
    bool EmptyFolder(HANDLE folder, const std::wstring& name, const std::wstring& path, int depth) {
        DWORD attributes = 0;
        CUniqueFileHandle walk = OpenWithAttributes(folder, name, path, kWalkRights, attributes);
        if (!walk) return false;
        std::wstring openedPath;
        const EntryKind kind = JudgeOpened(walk.get(), attributes, path, openedPath);
        if (kind == EntryKind::ResolvedLink) {
            ReportLeftLink(path, openedPath);
            return false;
        }
        // Swapped for a link or a file since the listing: nothing to walk,
        // the deletion below judges it afresh.
        if (kind != EntryKind::Plain || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
        if (depth >= kMaxDepth) {
            LogApiFailure(L"DeleteTree", path, ERROR_BUFFER_OVERFLOW);
            return false;
        }
        DeleteEntries(walk.get(), path, depth + 1);
        return true;
    }

    // Opens `name` of `folder` once more, now to delete it, and judges it
    // again through that handle: whatever was swapped in since is removed
    // as a link, left as a resolved link, or (a folder) deleted only when
    // empty.
    static bool DeleteOpenedAfresh(HANDLE folder, const std::wstring& name, const std::wstring& path) {
        DWORD attributes = 0;
        CUniqueFileHandle opened = OpenWithAttributes(folder, name, path, kEntryRights, attributes);
        if (!opened) return false;
        std::wstring openedPath;
        switch (JudgeOpened(opened.get(), attributes, path, openedPath)) {
            case EntryKind::ResolvedLink:
                ReportLeftLink(path, openedPath);
                return false;
            case EntryKind::LinkItself:
                return DeleteOpened(opened, path, L"a link");
            case EntryKind::Plain:
            default:
                ClearReadOnly(opened.get(), attributes, path);
                return DeleteOpened(opened, path, L"");
        }
    }

    // Marks the opened entry for deletion and closes it, which deletes it.
    static bool DeleteOpened(CUniqueFileHandle& opened, const std::wstring& path, const wchar_t* what) {
        DWORD error = ERROR_SUCCESS;
        if (!MarkForDeletion(opened.get(), error)) {
            LogApiFailure(what[0] ? L"SetFileInformationByHandle(FileDispositionInfo) of a link"
                                  : L"SetFileInformationByHandle(FileDispositionInfo)",
                          path, error);
            return false;
        }
        opened.reset();
        return true;
    }

    const CDeleteTreeHooks* m_pHooks;
};

// The folder given is itself a link: removed as a link where the system
// opens it as one, otherwise left (see ReportLeftLink).
bool RemoveRootLink(const std::wstring& folder) {
    CUniqueFileHandle link(::CreateFileW(folder.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link) {
        LogApiFailure(L"CreateFileW", folder, ::GetLastError());
        return false;
    }
    DWORD attributes = 0;
    if (!AttributesOfHandle(link.get(), attributes)) {
        LogApiFailure(L"GetFileInformationByHandleEx(FileBasicInfo)", folder, ::GetLastError());
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ReportLeftLink(folder, FinalPathOfHandle(link.get()));
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (!MarkForDeletion(link.get(), error)) {
        LogApiFailure(L"SetFileInformationByHandle(FileDispositionInfo) of a link", folder, error);
        return false;
    }
    return true;
}

}  // namespace

bool DeleteTree(const std::wstring& folder, const CDeleteTreeHooks* hooks) noexcept {
    if (folder.empty()) return false;
    try {
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveRootLink(folder);
        std::wstring rootPath;
        bool emptied = false;
        {
            CUniqueFileHandle root = OpenFolderItself(folder, kWalkRights);
            if (!root) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_CANT_ACCESS_FILE) {
                    ReportLeftLink(folder, L"another folder");
                } else {
                    LogApiFailure(L"CreateFileW", folder, error);
                }
                return false;
            }
            // Children are named after the folder as the system names it, so
            // that a child's final path can be compared with it.
            rootPath = FinalPathOfHandle(root.get());
            if (rootPath.empty()) rootPath = NormalizedPath(folder);
            CTreeWalk walk(hooks);
            emptied = walk.DeleteEntries(root.get(), rootPath, 0);
        }
        // The folder itself, opened again as itself now that DELETE is asked.
        // Waiting for another process to let go of it helps only when it is
        // empty: with an entry left (the running uninstaller's own files) it
        // cannot go however long this waits, so it is tried once.
        DWORD error = ERROR_SUCCESS;
        const int attempts = emptied ? kRootAttempts : 1;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (attempt > 0) ::Sleep(kRootRetryMs);
            CUniqueFileHandle root = OpenFolderItself(folder, DELETE | SYNCHRONIZE | FILE_WRITE_ATTRIBUTES);
            if (!root) {
                error = ::GetLastError();
                if (error == ERROR_SHARING_VIOLATION) continue;
                LogApiFailure(L"CreateFileW", folder, error);
                return false;
            }
            DWORD rootAttributes = 0;
            if (AttributesOfHandle(root.get(), rootAttributes)) ClearReadOnly(root.get(), rootAttributes, folder);
            if (!MarkForDeletion(root.get(), error)) {
                LogApiFailure(L"SetFileInformationByHandle(FileDispositionInfo)", folder, error);
                return false;
            }
            root.reset();
            return ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
        }
        LogApiFailure(L"CreateFileW", folder, error);
        return false;
    } catch (...) {
        return false;
    }
}
