// The steps of CInstall that other parts of the installer carry out: process
// control, the service client, file deployment, registration and the launch.
// The window decides when each runs; these hand over to the libraries, on
// workers wherever the step waits.
#include "installer/CInstall.h"

#include "client/ApiRequests.h"
#include "client/ServiceProbe.h"
#include "client/ServiceStartup.h"
#include "installer/InstallLog.h"
#include "installer/InstallTime.h"
#include "installer/ProductLaunch.h"
#include "system/ProcessControl.h"

#include <ctime>
#include <string>

void CInstall::StopRunningProduct() {
    // Files of a running product could not be replaced; whether one ran does
    // not matter to the start-up. Stopping waits for the product to end, so
    // it runs beside the window; the install waits for it.
    m_hProductStopper = StartWorkerThread([] {
        if (KillProcessByName(L"TavrinIP.exe")) LogInstallDiagnostic(L"stopped TavrinIP.exe\n");
    });
    if (!m_hProductStopper) LogInstallDiagnostic(L"CreateThread failed: TavrinIP.exe not stopped\n");
}

void CInstall::StartServiceLookup(const std::wstring* storedAddress) {
    // Without the worker the wizard and the install work as usual.
    if (!StartStartupWorker(storedAddress)) LogInstallDiagnostic(L"CreateThread failed: no service lookup\n");
}

void CInstall::ReportInstall() {
    // Nothing in the installer depends on the answer, and nothing is sent
    // before a service address answered.
    StartMachineReport();
}

void CInstall::StartProbes() { StartProbing(); }

void CInstall::WriteInstallTime() { m_nInstallClickTime = static_cast<std::int64_t>(std::time(nullptr)); }

bool CInstall::RunInstall() {
    if (!m_installJob) m_installJob = std::make_unique<CInstallJob>();
    // The folder comes from the edit in full, however long: the user may have
    // typed beyond any fixed buffer.
    if (m_installJob->Start(XWnd_GetHWND(g_hWindow), ReadInstallFolderText(), m_nInstallClickTime,
                            std::move(m_hProductStopper)))
        return true;
    LogInstallDiagnostic(L"CreateThread failed: the install could not start\n");
    ::MessageBoxW(XWnd_GetHWND(g_hWindow), L"无法启动安装，请重新运行安装程序。", kInstallFailureCaption, MB_OK);
    return false;
}

void CInstall::LaunchProduct() {
    const std::wstring installPath = m_strInstallPath;
    const bool started = m_finalWork.Start([installPath] {
        // The shell link object wants COM on this thread.
        CComScope com;
        const std::wstring shortcut = SaveDesktopLaunchShortcut(installPath);
        ::LaunchProduct(shortcut, installPath);
        // The product first: a silent service must not keep the user waiting.
        std::wstring macText;
        SendMachineReport(macText);
    });
    if (!started) LogInstallDiagnostic(L"CreateThread failed: the product was not started\n");
}

void CInstall::FinishWork() noexcept {
    // A report's transfer ends within its limits; the start of the product
    // comes before it.
    constexpr DWORD kFinalWorkLimitMs = 30000;
    m_finalWork.WaitAll(kFinalWorkLimitMs);
    m_installJob.reset();
}
