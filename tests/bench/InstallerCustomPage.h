// Where the benches that time an install through the window start from:
// Install.exe of a package on its custom page, the agreement ticked and the
// install folder typed, one click away from the work.
#pragma once

#include "tests/support/Automation.h"

#include <string>

namespace bench {

// Starts `package`\Install.exe into `installer` and takes it to that state.
// Its window, or null with `failure` naming the step that did not happen.
inline HWND OpenCustomInstallPage(automation::CStartedProgram& installer, const std::wstring& package,
                                  const std::wstring& installPath, DWORD limitMs, const char*& failure) {
    using namespace automation;
    failure = "Install.exe did not start";
    if (!installer.Start(package + L"\\Install.exe")) return nullptr;
    failure = "no installer window";
    const HWND window = FindMainWindow(L"安装程序", installer.ProcessId(), limitMs);
    if (window == nullptr) return nullptr;
    failure = "agreement";
    if (!SetCheck(FindElement(window, L"ID_BtnCekAccept"), true)) return nullptr;
    failure = "page 2";
    const HWND custom = FindElement(window, L"ID_UserInstall");
    if (!WaitFor([&] { return IsEnabled(custom); }, limitMs) || !Click(custom)) return nullptr;
    failure = "install folder";
    if (!SetText(FindElement(window, L"ID_EditRoute"), installPath)) return nullptr;
    failure = nullptr;
    return window;
}

}  // namespace bench
