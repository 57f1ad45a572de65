// The two programs' identities and the running one's; see ProgramIdentity.h.
#include "system/ProgramIdentity.h"

#include <atomic>

const CProgramIdentity kInstallerIdentity = {
    ProgramKind::Installer, L"Install.exe", L"TavrinIP-install.log", "6", L"6", L"1", L"The install report",
};

const CProgramIdentity kUninstallerIdentity = {
    ProgramKind::Uninstaller, L"UnInstall.exe", L"TavrinIP-uninstall.log", "4", L"4", L"3", L"The uninstall report",
};

namespace {
// Atomic although it is set before any worker: a test may switch it between
// cases while an earlier case's worker is still ending.
std::atomic<const CProgramIdentity*> g_runningIdentity{&kInstallerIdentity};
}  // namespace

void SetProgramIdentity(const CProgramIdentity& identity) noexcept { g_runningIdentity.store(&identity); }

const CProgramIdentity& ProgramIdentity() noexcept { return *g_runningIdentity.load(); }
