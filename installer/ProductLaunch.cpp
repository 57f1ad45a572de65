// Start of the installed product from the last page; see ProductLaunch.h.
#include "installer/ProductLaunch.h"

#include "system/DiagnosticLog.h"
#include "client/ApiRequests.h"
#include "installer/ProductLayout.h"
#include "system/UniqueHandle.h"

#include <shellapi.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

namespace {

std::wstring DesktopFolder() {
    LPITEMIDLIST idList = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &idList)) || !idList) return std::wstring();
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    const BOOL ok = ::SHGetPathFromIDListW(idList, buffer.data());
    ::CoTaskMemFree(idList);
    return ok ? std::wstring(buffer.data()) : std::wstring();
}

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
        Microsoft::WRL::ComPtr<IShellLinkW> link;
        HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
        if (FAILED(hr)) {
            LogHresult(L"CoCreateInstance(ShellLink)", hr);
            return std::wstring();
        }
        const std::wstring workingFolder = installPath + L"\\" + kProductFolderName + L"\\";
        const std::wstring target = workingFolder + kProductProgramName;
        // A link without its target would start nothing: the launch then
        // starts the program itself.
        hr = link->SetPath(target.c_str());
        if (FAILED(hr)) {
            LogHresult(L"IShellLinkW::SetPath", hr);
            return std::wstring();
        }
        hr = link->SetWorkingDirectory(workingFolder.c_str());
        if (FAILED(hr)) {
            LogHresult(L"IShellLinkW::SetWorkingDirectory", hr);
            return std::wstring();
        }

        Microsoft::WRL::ComPtr<IPersistFile> file;
        hr = link.As(&file);
        if (FAILED(hr)) {
            LogHresult(L"QueryInterface(IPersistFile)", hr);
            return std::wstring();
        }
        const std::wstring desktop = DesktopFolder();
        if (desktop.empty()) {
            LogDiagnostic(L"SHGetPathFromIDListW failed for the desktop folder\n");
            return std::wstring();
        }
        const std::wstring shortcut = desktop + L"\\" + kProductShortcutName + L".lnk";
        hr = file->Save(shortcut.c_str(), TRUE);
        if (FAILED(hr)) LogHresult(L"IPersistFile::Save", hr);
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
        wchar_t text[64] = {};
        std::swprintf(text, 64, L"ShellExecuteExW failed: %lu ", error);
        LogDiagnostic(text + file + L"\n");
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
        if (OpenWithParameters(shortcutPath, nullptr)) return true;
        const std::wstring folder = installPath + L"\\" + kProductFolderName + L"\\";
        return OpenWithParameters(folder + kProductProgramName, folder.c_str());
    } catch (...) {
        return false;
    }
}

bool StartProductLaunch(CWorkerGroup& group, const std::wstring& installPath) noexcept {
    bool started = false;
    try {
        started = group.Start([installPath] {
            // The shell link object wants COM on this thread.
            CComScope com;
            const std::wstring shortcut = SaveDesktopLaunchShortcut(installPath);
            LaunchProduct(shortcut, installPath);
            std::wstring macText;
            SendMachineReport(macText);
        });
    } catch (...) {
        started = false;
    }
    if (!started) LogDiagnostic(L"CreateThread failed: the product was not started\n");
    return started;
}
