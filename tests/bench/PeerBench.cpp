// The whole install and removal as a user times them, set beside a peer
// installer's silent runs. Every clock runs inside Wine, so that no side pays
// for the Linux-side start of Wine's loader.
//   bench_peer embed PACKAGE
//       builds the manifest of PACKAGE\Ventaro into PACKAGE\Install.exe, as
//       the package step does for the shipped tree
//   bench_peer install PACKAGE INSTALL_PATH
//       the install through the window: from the click on the install button
//       to the visible start button; then the window is closed
//   bench_peer removal PRODUCT_FOLDER
//       the removal through the window: from the click on "确认卸载" to the
//       window's end, and to the process's end
//   bench_peer process PROGRAM [ARGUMENTS...]
//       PROGRAM from its start to its exit (a silent run)
// Prints to standard error, one line each:
//   peer install seconds=S
//   peer removal window=S seconds=S
//   peer process seconds=S exit=CODE
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"
#include "tests/bench/InstallerCustomPage.h"
#include "tests/support/Automation.h"
#include "tests/support/PayloadManifestFiles.h"

#include <cstdio>
#include <string>

using namespace automation;

namespace {

constexpr DWORD kWindowLimitMs = 60000;
constexpr DWORD kWorkLimitMs = 600000;

int Fail(const char* what) {
    std::fprintf(stderr, "peer: %s\n", what);
    return 1;
}

int TimeInstall(const std::wstring& package, const std::wstring& installPath) {
    CStartedProgram installer;
    const char* failure = nullptr;
    const HWND window = bench::OpenCustomInstallPage(installer, package, installPath, kWindowLimitMs, failure);
    if (window == nullptr) return Fail(failure);
    const HWND start = FindElement(window, L"ID_BtnTryRightnow");
    const HWND install = FindElement(window, L"ID_BtnQuick2");
    const CBenchClock clock;
    if (!Click(install, false)) return Fail("install button");
    if (!WaitFor([&] { return IsVisible(start); }, kWorkLimitMs, 2)) return Fail("no start button");
    const double seconds = clock.Seconds();
    std::fprintf(stderr, "peer install seconds=%.6f\n", seconds);
    std::fflush(stderr);
    // Closed without starting the product, as a user who only installs.
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    if (!installer.WaitForExit(kWindowLimitMs, &exitCode)) return Fail("the installer did not end");
    return exitCode == 0 ? 0 : Fail("the installer failed");
}

// Starts `program` in its own folder, with no pipes: a pipe would stay open
// as long as any process the program started keeps it, and waiting for its
// end would then time that process too.
bool StartPlain(const std::wstring& program, const std::wstring& arguments, PROCESS_INFORMATION& started) {
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    const size_t slash = program.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &started) != FALSE;
}

int TimeRemoval(const std::wstring& productFolder) {
    PROCESS_INFORMATION started{};
    if (!StartPlain(productFolder + L"\\UnInstall.exe", L"", started)) return Fail("UnInstall.exe did not start");
    CUniqueHandle process(started.hProcess);
    CUniqueHandle thread(started.hThread);
    const HWND window = FindMainWindow(L"卸载程序", started.dwProcessId, kWindowLimitMs);
    if (window == nullptr) return Fail("no uninstaller window");
    if (!Click(FindElement(window, L"ID_BtnGiveup"))) return Fail("give up");
    const HWND page3 = FindElement(window, L"ID_EleUninstallPage3");
    if (!WaitFor([&] { return IsVisible(page3); }, kWindowLimitMs)) return Fail("page 3");
    const HWND goodbye = FindElement(window, L"ID_BtnSayGoodbye");
    const CBenchClock clock;
    if (!Click(goodbye, false)) return Fail("goodbye");
    if (!WaitFor([&] { return !::IsWindow(window) || !::IsWindowVisible(window); }, kWorkLimitMs, 2))
        return Fail("the window stayed");
    const double windowSeconds = clock.Seconds();
    if (::WaitForSingleObject(process.get(), kWorkLimitMs) != WAIT_OBJECT_0) return Fail("the uninstaller did not end");
    const double seconds = clock.Seconds();
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.get(), &exitCode);
    std::fprintf(stderr, "peer removal window=%.6f seconds=%.6f exit=%lu\n", windowSeconds, seconds, exitCode);
    return exitCode == 0 ? 0 : 1;
}

int TimeProcess(int argc, wchar_t** argv) {
    std::wstring arguments;
    for (int index = 3; index < argc; ++index) arguments += (arguments.empty() ? L"" : L" ") + std::wstring(argv[index]);
    PROCESS_INFORMATION started{};
    const CBenchClock clock;
    if (!StartPlain(argv[2], arguments, started)) return Fail("CreateProcessW failed");
    CUniqueHandle process(started.hProcess);
    CUniqueHandle thread(started.hThread);
    if (::WaitForSingleObject(process.get(), kWorkLimitMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        return Fail("the program did not end");
    }
    const double seconds = clock.Seconds();
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.get(), &exitCode);
    std::fprintf(stderr, "peer process seconds=%.6f exit=%lu\n", seconds, exitCode);
    return exitCode == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"embed" && argc == 3)
        return testsupport::EmbedPayloadManifestOfPackage(argv[2]) ? 0 : Fail("the manifest was not built in");
    if (command == L"install" && argc == 4) return TimeInstall(argv[2], argv[3]);
    if (command == L"removal" && argc == 3) return TimeRemoval(argv[2]);
    if (command == L"process" && argc >= 3) return TimeProcess(argc, argv);
    std::fprintf(stderr,
                 "usage: bench_peer embed PACKAGE | install PACKAGE INSTALL_PATH | removal PRODUCT_FOLDER | "
                 "process PROGRAM [ARGUMENTS...]\n");
    return 2;
}
