// Runs the install sequence as the window's worker does and, at the journal
// checkpoint numbered by its third argument, ends its own process on the
// spot: no destructor, no rollback, no flush of ours - what a crash or a
// kill from outside leaves at exactly that point.
//   CrashingInstall <package folder> <install path> <checkpoint, 0: none> <names file>
// The names file receives the name of every checkpoint passed, one a line
// (UTF-8), so that a test can count them and aim at one. Exit code 0 when
// the install completed, 3 otherwise; 9 is the crash.
#include "installer/InstallSequence.h"
#include "tests/installer/InstallTestSupport.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr UINT kCrashExitCode = 9;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fputs("usage: CrashingInstall <package folder> <install path> <checkpoint> <names file>\n", stderr);
        return 2;
    }
    const std::wstring package = argv[1];
    const long crashAt = std::wcstol(argv[3], nullptr, 10);
    FILE* names = _wfopen(argv[4], L"wb");
    if (names == nullptr) return 2;
    long passed = 0;

    CInstallRequest request;
    request.typedInstallPath = argv[2];
    request.installerFolder = package;
    request.installTime = 1734000000;
    request.manifest = installtest::ManifestOfFolder(package + L"\\Ventaro");
    request.checkpoint = [&](const wchar_t* where) {
        const std::wstring name(where);
        std::fprintf(names, "%ls\n", name.c_str());
        std::fflush(names);
        if (++passed == crashAt) ::TerminateProcess(::GetCurrentProcess(), kCrashExitCode);
    };
    CInstallActions actions = DefaultInstallActions();
    // Other tests' programs run beside this one: nothing is stopped by name.
    actions.stopProcess = [](const std::wstring&) { return true; };
    actions.hasVirtualAdapter = [] { return false; };
    actions.showMessage = [](const std::wstring& text, const std::wstring&) {
        std::fprintf(stderr, "message: %ls\n", text.c_str());
    };
    const CInstallOutcome outcome = RunInstallSequence(request, actions);
    std::fclose(names);
    return outcome.productInstalled() ? 0 : 3;
}
