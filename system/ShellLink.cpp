// Writing a shortcut file through the shell link object.
#include "system/ShellShortcuts.h"

#include <shlobj.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

bool SaveShellLink(const std::wstring& target, const std::wstring& shortcutFile) noexcept {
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
        if (FAILED(link->SetHotkey(kShortcutHotkey))) return false;
        ComPtr<IPersistFile> file;
        if (FAILED(link.As(&file))) return false;
        if (FAILED(link->SetWorkingDirectory(ShortcutWorkingFolder(target).c_str()))) return false;
        return SUCCEEDED(file->Save(shortcutFile.c_str(), TRUE));
    } catch (...) {
        return false;
    }
}
