// The steps of CMainDlg that other parts of the uninstaller carry out: the
// service lookup and the uninstall report (client/), the install age, the
// removal with its clean-up batch, the plain stop and the questionnaire
// (uninstaller logic). Every step contains its own failures: none of them
// throws into the toolkit's event dispatch.
#include "uninstaller/CMainDlg.h"

#include "client/ApiRequests.h"
#include "client/ServiceProbe.h"
#include "client/ServiceStartup.h"
#include "uninstaller/InstallAge.h"
#include "uninstaller/ProductRemoval.h"
#include "uninstaller/Questionnaire.h"

#include <cstdint>
#include <cstdio>
#include <new>

void CMainDlg::StartServiceLookup() {
    // The workers' messages go to the native main window; it must be known
    // before the first worker can send anything.
    SetServiceMessageWindow(XWnd_GetHWND(g_hWindow));
    if (!::StartServiceLookup()) {
        std::printf("UnInstall: CreateThread failed for the start-up worker: error %lu\n", ::GetLastError());
        std::fflush(stdout);
    }
}

void CMainDlg::ReportUninstall() {
    // The MAC text is wanted by nothing else in this program; the answer
    // changes nothing either.
    std::wstring macText;
    SendMachineReport(macText);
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

bool CMainDlg::RemoveProduct() {
    const RemovalResult result = UninstallProduct(m_strExeDir);
    switch (result) {
        case RemovalResult::Removed:
            return true;
        case RemovalResult::BatchNotWritten:
            // The product is gone but its leftovers are not handed over: the
            // window stays so that the user still sees it and can close it.
            std::printf("UnInstall: the clean-up batch could not be written\n");
            std::fflush(stdout);
            return false;
        case RemovalResult::NotProductFolder:
        case RemovalResult::ProtectedFolder:
        default:
            // Nothing was deleted: say why before the window closes.
            ::MessageBoxW(nullptr, RemovalRefusalText(result), kRemovalRefusalCaption, MB_OK);
            return true;
    }
}

void CMainDlg::StopProduct() { ::StopProduct(m_strExeDir); }

void CMainDlg::OpenQuestionnaire() { ShowQuestionnaire(); }
