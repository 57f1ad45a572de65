// lnkread.exe: prints the product's four shortcuts as the installer lays them
// out (desktop, Start-menu program group, its uninstaller entry, taskbar pin
// folder) with what each one holds, for scripts/demo and manual checks. With
// .lnk paths as arguments it prints those instead. Exit code 0 when every
// shortcut could be read, 1 otherwise.
#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"
#include "tests/support/ShortcutFiles.h"

#include <shlobj.h>
#include <wrl/client.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Standard output as UTF-8 (scripts read it through a pipe).
void Print(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (size <= 0) return;
    std::string utf8(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring HotkeyText(WORD hotkey) {
    if (hotkey == 0) return L"none";
    std::wstring text;
    const BYTE modifiers = HIBYTE(hotkey);
    if (modifiers & HOTKEYF_CONTROL) text += L"Ctrl+";
    if (modifiers & HOTKEYF_SHIFT) text += L"Shift+";
    if (modifiers & HOTKEYF_ALT) text += L"Alt+";
    const wchar_t key = static_cast<wchar_t>(LOBYTE(hotkey));
    text += (key >= L'0' && key <= L'Z') ? std::wstring(1, key) : L"0x" + std::to_wstring(key);
    return text;
}

// Prints one shortcut; false when it cannot be loaded.
bool Describe(const std::wstring& label, const std::wstring& file) {
    Print(label + L": " + file + L"\n");
    if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Print(L"    (missing)\n");
        return false;
    }
    testsupport::CShortcutInfo link;
    if (!testsupport::ReadShortcut(file, link)) {
        Print(L"    (cannot be loaded)\n");
        return false;
    }
    const std::wstring& target = link.target;
    const std::wstring& workingFolder = link.workingFolder;
    const std::wstring& arguments = link.arguments;
    const WORD hotkey = link.hotkey;
    Print(L"    target:         " + target + L"\n");
    Print(L"    working folder: " + workingFolder + L"\n");
    Print(L"    arguments:      " + (arguments.empty() ? std::wstring(L"(none)") : arguments) + L"\n");
    Print(L"    hotkey:         " + HotkeyText(hotkey) + L"\n");
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CComScope com(COINIT_APARTMENTTHREADED);
    bool allRead = true;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) allRead = Describe(L"shortcut", argv[i]) && allRead;
        return allRead ? 0 : 1;
    }
    const std::pair<const wchar_t*, std::pair<int, const wchar_t*>> shortcuts[] = {
        {L"desktop", {CSIDL_DESKTOPDIRECTORY, L"TavrinIP"}},
        {L"start menu", {kFolderCommonPrograms, L"TavrinIP"}},
        {L"start menu uninstaller", {kFolderCommonPrograms, L"卸载TavrinIP"}},
        {L"taskbar pin", {kFolderAppData, L"TavrinIP"}},
    };
    for (const auto& shortcut : shortcuts) {
        std::wstring file;
        if (!ResolveShortcutFile(shortcut.second.first, shortcut.second.second, file)) {
            Print(std::wstring(shortcut.first) + L": (shell folder not found)\n");
            allRead = false;
            continue;
        }
        allRead = Describe(shortcut.first, file) && allRead;
    }
    return allRead ? 0 : 1;
}
