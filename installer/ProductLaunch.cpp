// Start of the installed product from the last page; see ProductLaunch.h.
#include "installer/ProductLaunch.h"

#include "client/ApiRequests.h"
#include "system/ProductLayout.h"
#include "system/DiagnosticLog.h"
#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"

#include <shellapi.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

namespace {

void LogHresult(const wchar_t* api, HRESULT hr) {
    wchar_t text[96] = {};
    std::swprintf(text, 96, L"%ls failed: 0x%08lX\n", api, static_cast<unsigned long>(hr));
    LogDiagnostic(text);
}

}  // namespace

std::wstring SaveDesktopLaunchShortcut(const std::wstring& installPath) noexcept {
    try {
        CComScope com;
        if (!com.ok() && com.result() != RPC_E_CHANGED_MODE) {
            LogHresult(L"CoInitializeEx", com.result());
            return std::wstring();
        }
        std::wstring shortcut;
        if (!ResolveShortcutFile(kFolderDesktop, kProductShortcutName, shortcut)) {
            LogDiagnostic(L"The desktop folder could not be located for the launch shortcut\n");
            return std::wstring();
        }
        const std::wstring target = ProductFolderOf(installPath) + kProductProgramName;
        // No hotkey on this one: the install sequence's desktop shortcut had it.
        if (!SaveShellLink(target, shortcut, 0)) {
            LogDiagnostic(L"The launch shortcut " + shortcut + L" could not be saved\n");
        }
        return shortcut;
    } catch (...) {
        return std::wstring();
    }
}

namespace {

bool OpenWithParameters(const std::wstring& file, const wchar_t* directory) {
    if (file.empty()) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No error dialog: the installer closes right after the launch, and a
    // product that does not start is logged, not shown.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = kProductLaunchParameters;
    info.lpDirectory = directory;
    info.nShow = SW_SHOWNORMAL;
    const BOOL ok = ::ShellExecuteExW(&info);
    const DWORD error = ::GetLastError();
    // The installer does not wait for the product; the handle is only closed.
    CUniqueHandle process(info.hProcess);
    if (!ok) {
        LogApiFailure(L"ShellExecuteExW", file, error);
        return false;
    }
    LogDiagnostic(L"product started: " + file + L" " + kProductLaunchParameters + L"\n");
    return true;
}

}  // namespace

bool LaunchThroughShortcut(const std::wstring& shortcutPath) noexcept {
    try {
        return OpenWithParameters(shortcutPath, nullptr);
    } catch (...) {
        return false;
    }
}

bool LaunchProduct(const std::wstring& shortcutPath, const std::wstring& installPath) noexcept {
    try {
        if (LaunchThroughShortcut(shortcutPath)) return true;
        const std::wstring folder = ProductFolderOf(installPath);
        return OpenWithParameters(folder + kProductProgramName, folder.c_str());
    } catch (...) {
        return false;
    }
}

bool StartProductLaunch(CWorkerGroup& group, const std::wstring& installPath,
                        std::shared_ptr<const CClientState> service) noexcept {
    bool started = false;
    try {
        started = group.Start([installPath, service] {
            // The shell link object wants COM on this thread.
            CComScope com;
            const std::wstring shortcut = SaveDesktopLaunchShortcut(installPath);
            LaunchProduct(shortcut, installPath);
            std::wstring macText;
            if (service) SendMachineReport(*service, macText);
        });
    } catch (...) {
        started = false;
    }
    if (!started) LogDiagnostic(L"CreateThread failed: the product was not started\n");
    return started;
}
