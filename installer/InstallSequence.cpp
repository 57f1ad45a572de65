// The install sequence; see InstallSequence.h.
#include "installer/InstallSequence.h"

#include "installer/InstallPath.h"
#include "installer/InstallTime.h"
#include "installer/ProductLayout.h"
#include "installer/Registration.h"
#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/UniqueHandle.h"

#include <cstdio>

namespace {

std::wstring KibibytesText(std::uint64_t bytes) { return std::to_wstring((bytes + 1023) / 1024) + L" KB"; }

DWORD ToKibibytes(std::uint64_t bytes) {
    const std::uint64_t kib = (bytes + 1023) / 1024;
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kib);
}

std::wstring CopyFailureMessage(const CCopyResult& copy) {
    if (copy.failedApi == L"CopyFileW")
        return L"无法安装文件：\n" + copy.failedPath + L"\n\n原因：" + copy.reason +
               L"\n\n请关闭正在使用该文件的程序后重新安装。";
    if (copy.failedApi == L"CopyTree")
        return L"安装目录不能位于安装包的文件夹内：\n" + copy.failedPath + L"\n\n请选择其他安装目录。";
    if (copy.failedApi == L"CreateDirectoryW")
        return L"无法创建文件夹：\n" + copy.failedPath + L"\n\n原因：" + copy.reason;
    return L"无法读取安装文件：\n" + copy.failedPath + L"\n\n原因：" + copy.reason;
}

void Show(const CInstallActions& actions, const std::wstring& text, const wchar_t* caption) {
    if (actions.showMessage) actions.showMessage(text, caption);
}

class CSequence {
public:
    CSequence(const CInstallRequest& request, const CInstallActions& actions)
        : m_request(request), m_actions(actions) {}

    CInstallOutcome Run() {
        if (!CheckFolder()) return m_outcome;
        EnterStage(InstallStage::Copying);
        StopUpdatePrograms();
        if (!CopyProduct()) return m_outcome;
        // The last moment a stop leaves nothing behind: from here on the
        // product is registered and linked in well under a second.
        if (StopRequested()) return Cancel();
        EnterStage(InstallStage::Registering);
        WriteMarker();
        Register();
        CheckVirtualAdapter();
        EnterStage(InstallStage::Linking);
        CreateShortcuts();
        RememberInstallPath();
        m_outcome.status = InstallStatus::Installed;
        LogDiagnostic(L"install complete: " + m_outcome.productFolder + L"\n");
        return m_outcome;
    }

private:
    void EnterStage(InstallStage stage) {
        if (m_request.stage != nullptr) m_request.stage->store(stage);
    }

    bool StopRequested() const { return m_request.copyControl != nullptr && m_request.copyControl->StopRequested(); }

    CInstallOutcome Cancel() {
        m_outcome.status = InstallStatus::Cancelled;
        LogDiagnostic(L"install stopped by the user; taking away what this run copied\n");
        UndoCopy(m_outcome.copy);
        return m_outcome;
    }

    bool CheckFolder() {
        std::wstring installPath;
        const InstallPathCheck check = CheckInstallPath(m_request.typedInstallPath, installPath);
        if (check != InstallPathCheck::Ok) {
            m_outcome.status = InstallStatus::InvalidPath;
            m_outcome.message = InstallPathMessage(check);
            LogDiagnostic(L"install folder refused: \"" + m_request.typedInstallPath + L"\"\n");
            Show(m_actions, m_outcome.message, kInstallPathCaption);
            return false;
        }
        if (m_request.installerFolder.empty()) {
            m_outcome.status = InstallStatus::NoInstallerFolder;
            m_outcome.message = L"无法确定安装程序所在的文件夹。";
            LogDiagnostic(L"GetModuleFileNameW failed: no installer folder\n");
            Show(m_actions, m_outcome.message, kInstallFailureCaption);
            return false;
        }
        m_outcome.installPath = installPath;
        m_outcome.productFolder = ProductFolderOf(installPath);
        m_outcome.productProgram = m_outcome.productFolder + kProductProgramName;
        m_outcome.uninstallerProgram = m_outcome.productFolder + kUninstallerProgramName;
        return true;
    }

    void StopUpdatePrograms() {
        if (!m_actions.stopProcess) return;
        m_actions.stopProcess(L"update2.exe");
        m_actions.stopProcess(L"update.exe");
    }

    bool CopyProduct() {
        const std::wstring source = SourceFolderOf(m_request.installerFolder);
        // CopyTree takes the folder without its trailing backslash.
        const std::wstring target = m_outcome.productFolder.substr(0, m_outcome.productFolder.size() - 1);
        LogDiagnostic(L"copy " + source + L" -> " + target + L"\n");
        m_outcome.copy = CopyTree(source, target, m_request.copyControl);
        if (m_outcome.copy.cancelled) {
            Cancel();
            return false;
        }
        if (m_outcome.copy.ok && ::GetFileAttributesW(m_outcome.productProgram.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // A package without the product is no install either.
            CCopyResult& copy = m_outcome.copy;
            copy.ok = false;
            copy.failedApi = L"GetFileAttributesW";
            copy.failedPath = source + L"\\" + kProductProgramName;
            copy.error = ERROR_FILE_NOT_FOUND;
            copy.reason = SystemMessageText(ERROR_FILE_NOT_FOUND);
            LogDiagnostic(L"product program missing from the package: " + copy.failedPath + L"\n");
        }
        if (!m_outcome.copy.ok) {
            m_outcome.status = InstallStatus::CopyFailed;
            m_outcome.message = CopyFailureMessage(m_outcome.copy);
            LogDiagnostic(L"install failed, nothing registered: " + m_outcome.message + L"\n");
            Show(m_actions, m_outcome.message, kInstallFailureCaption);
            return false;
        }
        LogDiagnostic(L"copied " + std::to_wstring(m_outcome.copy.filesCopied) + L" files, kept " +
                      std::to_wstring(m_outcome.copy.filesKept) + L", " +
                      KibibytesText(m_outcome.copy.bytes) + L"\n");
        return true;
    }

    // The click wrote the marker beside the installer; a read-only package or
    // another current directory must not leave the product without it.
    void WriteMarker() {
        const std::wstring folder = m_outcome.productFolder.substr(0, m_outcome.productFolder.size() - 1);
        if (!WriteInstallTimeFile(folder, m_request.installTime))
            LogDiagnostic(L"install time marker not written into " + folder + L"\n");
    }

    void Register() {
        CUninstallEntry entry;
        entry.productFolder = m_outcome.productFolder;
        entry.estimatedSizeKb = ToKibibytes(m_outcome.copy.bytes);
        entry.installTime = m_request.installTime;
        m_outcome.registryError = RegisterUninstallEntry(entry);
        if (m_outcome.registryError != ERROR_SUCCESS)
            Show(m_actions, RegistryFailureText(m_outcome.registryError), kRegistryFailureCaption);
    }

    // No driver setup is part of this system: the answer is only logged.
    void CheckVirtualAdapter() {
        if (!m_actions.hasVirtualAdapter) return;
        const bool present = m_actions.hasVirtualAdapter();
        LogDiagnostic(present ? L"virtual adapter present\n" : L"virtual adapter missing, nothing started\n");
    }

    void CreateShortcuts() {
        if (!m_actions.createShortcut) return;
        // The shell link objects need COM on this thread; a second
        // initialisation by the window is harmless.
        CComScope com;
        m_actions.createShortcut(kFolderDesktop, m_outcome.productProgram, kProductShortcutName);
        m_actions.createShortcut(kFolderCommonPrograms, m_outcome.productProgram, kProductShortcutName);
        m_actions.createShortcut(kFolderCommonPrograms, m_outcome.uninstallerProgram, kUninstallerShortcutName);
        m_actions.createShortcut(kFolderAppData, m_outcome.productProgram, kProductShortcutName);
    }

    void RememberInstallPath() {
        if (!RegSetString(kInstallPlaceKey, kInstallPlaceValue, m_outcome.installPath))
            LogDiagnostic(L"RegSetString failed for InstallPlace\n");
    }

    const CInstallRequest& m_request;
    const CInstallActions& m_actions;
    CInstallOutcome m_outcome;
};

}  // namespace

CInstallOutcome RunInstallSequence(const CInstallRequest& request, const CInstallActions& actions) noexcept {
    try {
        return CSequence(request, actions).Run();
    } catch (...) {
        CInstallOutcome outcome;
        outcome.status = InstallStatus::CopyFailed;
        outcome.message = L"安装失败：内存不足。";
        LogDiagnostic(L"install sequence aborted: out of memory\n");
        return outcome;
    }
}

CInstallRequest MakeInstallRequest(const std::wstring& typedInstallPath, std::int64_t installTime) {
    CInstallRequest request;
    request.typedInstallPath = typedInstallPath;
    request.installerFolder = RunningProgramFolder();
    request.installTime = installTime;
    return request;
}
