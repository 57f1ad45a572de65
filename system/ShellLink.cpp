// Writing a shortcut file through the shell link object.
#include "system/ShellShortcuts.h"

#include "system/UniqueHandle.h"

#include <shlobj.h>
#include <wrl/client.h>

#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The shortcut's bytes as the shell link object saves them.
bool SerializeShellLink(IShellLinkW* link, std::vector<char>& bytes) {
    ComPtr<IPersistStream> persist;
    if (FAILED(link->QueryInterface(IID_PPV_ARGS(&persist)))) return false;
    ComPtr<IStream> stream;
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) || FAILED(persist->Save(stream.Get(), TRUE))) {
        return false;
    }
    STATSTG status{};
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || status.cbSize.HighPart != 0 || status.cbSize.LowPart == 0) {
        return false;
    }
    std::vector<char> saved(status.cbSize.LowPart);
    LARGE_INTEGER start{};
    ULONG read = 0;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(saved.data(), static_cast<ULONG>(saved.size()), &read)) || read != saved.size()) {
        return false;
    }
    bytes.swap(saved);
    return true;
}

// Writes `bytes` to `shortcutFile` without ever writing through a link at
// that name: the desktop and the user's Start menu belong to the user, and
// the installer runs as administrator. The bytes go into a new file of a
// unique name (CREATE_NEW fails on any name already taken, a link included),
// which is then renamed over the shortcut: a rename replaces a link at the
// destination itself and never writes into what it points at.
bool WriteShortcutFile(const std::wstring& shortcutFile, const std::vector<char>& bytes) {
    std::wstring partial = shortcutFile + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                           std::to_wstring(::GetTickCount64()) + L".tmp";
    // A shortcut path may take all of MAX_PATH; its longer partial name then
    // needs the long-path form.
    if (partial.size() >= MAX_PATH && partial.size() > 3 && partial[1] == L':' && partial[2] == L'\\') {
        partial = L"\\\\?\\" + partial;
    }
    {
        CUniqueFileHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) return false;
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            file.reset();
            ::DeleteFileW(partial.c_str());
            return false;
        }
    }
    if (!::MoveFileExW(partial.c_str(), shortcutFile.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ::DeleteFileW(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SaveShellLink(const std::wstring& target, const std::wstring& shortcutFile, WORD hotkey) noexcept {
    if (target.size() > kMaxShortcutPathUnits || shortcutFile.size() > kMaxShortcutPathUnits) {
        return false;
    }
    try {
        ComPtr<IShellLinkW> link;
        if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&link)))) {
            return false;
        }
        if (FAILED(link->SetPath(target.c_str()))) return false;
        if (hotkey != 0 && FAILED(link->SetHotkey(hotkey))) return false;
        if (FAILED(link->SetWorkingDirectory(ShortcutWorkingFolder(target).c_str()))) return false;
        std::vector<char> bytes;
        return SerializeShellLink(link.Get(), bytes) && WriteShortcutFile(shortcutFile, bytes);
    } catch (...) {
        return false;
    }
}
