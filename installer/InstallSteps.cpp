// The steps of CInstall that other parts of the installer carry out: process
// control, the service client, file deployment, registration and the launch.
// The window decides when each runs; these only hand over to the libraries.
#include "installer/CInstall.h"

#include "client/ApiRequests.h"
#include "client/ServiceProbe.h"
#include "client/ServiceStartup.h"
#include "installer/InstallLog.h"
#include "installer/InstallSequence.h"
#include "installer/InstallTime.h"
#include "installer/ProductLaunch.h"
#include "system/ProcessControl.h"

#include <string>

void CInstall::StopRunningProduct() {
    // Files of a running product could not be replaced; whether one ran does
    // not matter to the start-up.
    if (KillProcessByName(L"TavrinIP.exe")) LogInstallDiagnostic(L"stopped TavrinIP.exe\n");
}

void CInstall::StartServiceLookup(const std::wstring* storedAddress) {
    // Without the worker the wizard and the install work as usual.
    if (!StartStartupWorker(storedAddress)) LogInstallDiagnostic(L"CreateThread failed: no service lookup\n");
}

void CInstall::ReportInstall() {
    // Nothing in the installer depends on the answer.
    SendMachineReport(m_strMacText);
}

void CInstall::StartProbes() { StartProbing(); }

void CInstall::WriteInstallTime() { ::WriteInstallTime(); }

bool CInstall::RunInstall() {
    // The folder comes from the edit in full, however long: the user may have
    // typed beyond any fixed buffer.
    const CInstallOutcome outcome = RunInstallSequence(ReadInstallFolderText());
    if (!outcome.productInstalled()) return false;
    m_strInstallPath = outcome.installPath;
    return true;
}

void CInstall::LaunchProduct() {
    const std::wstring shortcut = SaveDesktopLaunchShortcut(m_strInstallPath);
    ReportInstall();
    ::LaunchProduct(shortcut, m_strInstallPath);
}
