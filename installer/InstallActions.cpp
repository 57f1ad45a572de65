// The real outside world of the install sequence: process control, the
// adapter query, the shell shortcuts and the message box.
#include "installer/InstallSequence.h"

#include "system/DiagnosticLog.h"
#include "system/MachineIdentity.h"
#include "system/ProcessList.h"
#include "system/ShellShortcuts.h"

CInstallActions DefaultInstallActions() {
    CInstallActions actions;
    actions.stopProcess = [](const std::wstring& imageName) {
        bool listFailed = false;
        if (KillProcessByName(imageName, &listFailed)) LogDiagnostic(L"stopped " + imageName + L"\n");
        if (listFailed) LogDiagnostic(L"CreateToolhelp32Snapshot failed: " + imageName + L" was not stopped\n");
        return !listFailed;
    };
    actions.hasVirtualAdapter = [] {
        std::vector<std::string> adapters;
        // A failed query logs its own line, and the list stays empty.
        ListAdapters(adapters);
        return HasTapAdapter(adapters);
    };
    actions.createShortcut = [](int folderId, const std::wstring& target, const std::wstring& name) {
        CreateShortcut(folderId, target, name);
    };
    actions.showMessage = [](const std::wstring& text, const std::wstring& caption) {
        ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
    };
    return actions;
}
