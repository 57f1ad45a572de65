// The steps of CMainDlg that belong to the service client, the install age,
// the removal, the clean-up batch and the questionnaire. Each is a seam: it
// does what the window needs from it with what exists today and says in the
// log what is not built in yet.
#include "uninstaller/CMainDlg.h"

#include <cstdio>

namespace {

void LogNotBuiltIn(const char* step) {
    std::printf("UnInstall: %s is not built in yet\n", step);
    std::fflush(stdout);
}

}  // namespace

void CMainDlg::StartServiceLookup(const std::wstring* storedAddress) {
    LogNotBuiltIn(storedAddress != nullptr ? "the probe of the stored service address" : "the service list fetch");
}

void CMainDlg::ReportUninstall() { LogNotBuiltIn("the uninstall report"); }

void CMainDlg::StartProbes() { LogNotBuiltIn("the probes of the candidate addresses"); }

void CMainDlg::LoadInstallAge() { LogNotBuiltIn("reading InstallTime.txt"); }

bool CMainDlg::RemoveProduct() {
    // Nothing is removed yet, so the window must not close as if it had been.
    LogNotBuiltIn("the removal");
    return false;
}

void CMainDlg::StopProduct() { LogNotBuiltIn("stopping TavrinIP.exe"); }

void CMainDlg::OpenQuestionnaire() { LogNotBuiltIn("the questionnaire page"); }
