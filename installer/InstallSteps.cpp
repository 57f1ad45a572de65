// The steps of CInstall that belong to process control, the service client,
// file deployment, registration and the launch. Each is a seam: it does what
// the window needs from it with what exists today and says in the log what is
// not built in yet.
#include "installer/CInstall.h"

#include <cstdio>

namespace {

void LogNotBuiltIn(const char* step) {
    std::printf("Install: %s is not built in yet\n", step);
    std::fflush(stdout);
}

}  // namespace

void CInstall::StopRunningProduct() { LogNotBuiltIn("stopping TavrinIP.exe"); }

void CInstall::StartServiceLookup(const std::wstring* storedAddress) {
    LogNotBuiltIn(storedAddress != nullptr ? "the probe of the stored service address" : "the service list fetch");
}

void CInstall::ReportInstall() { LogNotBuiltIn("the install report"); }

void CInstall::StartProbes() { LogNotBuiltIn("the probes of the candidate addresses"); }

void CInstall::WriteInstallTime() { LogNotBuiltIn("writing InstallTime.txt"); }

void CInstall::RunInstall() { LogNotBuiltIn("the install sequence"); }

void CInstall::LaunchProduct() { LogNotBuiltIn("the product launch"); }
