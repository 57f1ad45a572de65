// The steps of CMainDlg that other parts of the uninstaller carry out: the
// service lookup and the uninstall report (client/), the install age, the
// removal with its clean-up batch, the plain stop and the questionnaire
// (uninstaller logic). Every step contains its own failures: none of them
// throws into the toolkit's event dispatch.
#include "uninstaller/CMainDlg.h"

#include "client/ApiRequests.h"
#include "client/ServiceProbe.h"
#include "client/ServiceStartup.h"
#include "system/DiagnosticLog.h"
#include "uninstaller/InstallAge.h"
#include "uninstaller/ProductRemoval.h"
#include "uninstaller/Questionnaire.h"
#include "system/ProductFacts.h"

#include <cstdint>
#include <new>

void CMainDlg::StartServiceLookup() {
    // The workers' messages go to the native main window; it must be known
    // before the first worker can send anything.
    SetServiceMessageWindow(XWnd_GetHWND(g_hWindow));
    if (!::StartServiceLookup()) {
        LogDiagnostic(L"UnInstall: CreateThread failed for the start-up worker: " +
                      SystemReasonText(::GetLastError()) + L"\n");
    }
}

void CMainDlg::ReportUninstall() {
    // The answer changes nothing; nothing is sent before an address answered.
    StartMachineReport(&m_reports);
}

void CMainDlg::StartProbes() { StartProbing(); }

void CMainDlg::LoadInstallAge() {
    try {
        std::int32_t installTime = 0;
        const bool known = LoadInstallTime(m_strExeDir, installTime);
        if (known) m_nInstallTime = installTime;
        // Without a readable install time the counter keeps "很多": a count
        // from 1970 would be a plainly wrong age.
        m_strDays = DayCountText(known, installTime, CurrentTime32());
    } catch (const std::bad_alloc&) {
        // m_strDays keeps its previous text.
    }
}

bool CMainDlg::StartRemoval() {
    const HWND window = XWnd_GetHWND(g_hWindow);
    const std::wstring folder = m_strExeDir;
    m_hRemovalThread = StartWorkerThread([window, folder] {
        // Shell links and the Recycle Bin want COM on this thread.
        CComScope com;
        const RemovalResult result = UninstallProduct(folder);
        ::PostMessageW(window, kMsgRemovalFinished, static_cast<WPARAM>(result), 0);
    });
    if (!m_hRemovalThread) {
        LogDiagnostic(L"UnInstall: CreateThread failed for the removal: " + SystemReasonText(::GetLastError()) +
                      L"\n");
        return false;
    }
    m_bRemovalRunning = true;
    return true;
}

bool CMainDlg::EndRemoval(int result) {
    switch (static_cast<RemovalResult>(result)) {
        case RemovalResult::Removed:
            return true;
        case RemovalResult::BatchNotWritten:
            // The product is gone but its leftovers are not handed over: the
            // window stays so that the user still sees it and can close it.
            LogDiagnostic(L"UnInstall: the clean-up batch could not be written\n");
            return false;
        case RemovalResult::NotProductFolder:
        case RemovalResult::ProtectedFolder:
        default:
            // Nothing was deleted: say why before the window closes.
            ::MessageBoxW(nullptr, RemovalRefusalText(static_cast<RemovalResult>(result)), kRemovalRefusalCaption,
                          MB_OK);
            return true;
    }
}

void CMainDlg::StopProduct() {
    const std::wstring folder = m_strExeDir;
    m_finalWork.Start([folder] { ::StopProduct(folder); });
}

void CMainDlg::OpenQuestionnaire() {
    m_finalWork.Start([] {
        CComScope com;
        ShowQuestionnaire();
    });
}

void CMainDlg::FinishWork() noexcept {
    constexpr DWORD kReportLimitMs = 3000;
    constexpr DWORD kFinalWorkLimitMs = 60000;
    m_finalWork.WaitAll(kFinalWorkLimitMs);
    m_reports.WaitAll(kReportLimitMs);
    if (m_hRemovalThread) ::WaitForSingleObject(m_hRemovalThread.get(), INFINITE);
}
