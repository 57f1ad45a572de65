// Times how live the two wizards stay while they work, as a user would feel it:
// the whole install of PACKAGE into INSTALL_PATH driven through the installer's
// window, then its start button, then the removal through the installed
// uninstaller's window. While each runs, a WM_NULL is sent to the window every
// 50 ms (SendMessageTimeout from this other process) and the slowest answer is
// kept; the start button is timed to the product's start (its launch record,
// TAVRIN_PRODUCT_LAUNCH_LOG) and the installer's end.
//   bench_responsive PACKAGE INSTALL_PATH LAUNCH_LOG SIDE [removal]
// Prints to standard error, one line each:
//   responsive side=SIDE phase=install worst_ms=W samples=N seconds=S
//   responsive side=SIDE phase=launch seconds=S
//   responsive side=SIDE phase=removal worst_ms=W samples=N seconds=S
#include "tests/support/Automation.h"
#include "tests/support/TestFiles.h"
#include "tests/bench/BenchClock.h"
#include "tests/bench/InstallerCustomPage.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace automation;

namespace {

constexpr DWORD kSampleEveryMs = 50;
constexpr DWORD kAnswerLimitMs = 30000;
constexpr DWORD kWindowLimitMs = 60000;
constexpr DWORD kWorkLimitMs = 600000;

struct CSampling {
    double worstMs = 0;
    double worstAtSeconds = 0;  // when the slowest answer was asked, from the start of the sampling
    int samples = 0;
    bool ok = true;
};

// Sends WM_NULL every kSampleEveryMs until `done` holds or the window is gone.
template <typename Done>
CSampling SampleWhile(HWND window, Done done) {
    CSampling sampling;
    const CBenchClock limit;
    while (!done() && ::IsWindow(window) && limit.Seconds() * 1000 < kWorkLimitMs) {
        DWORD_PTR result = 0;
        const CBenchClock clock;
        const bool answered =
            ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerLimitMs, &result) != 0;
        const double tookMs = clock.Seconds() * 1000;
        if (!answered && !::IsWindow(window)) break;
        if (!answered) sampling.ok = false;
        if (tookMs > sampling.worstMs) {
            sampling.worstMs = tookMs;
            sampling.worstAtSeconds = limit.Seconds() - tookMs / 1000;
        }
        ++sampling.samples;
        ::Sleep(kSampleEveryMs);
    }
    return sampling;
}

int Fail(const char* what) {
    std::fprintf(stderr, "responsive: %s\n", what);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_responsive PACKAGE INSTALL_PATH LAUNCH_LOG SIDE [removal]\n");
        return 2;
    }
    const std::wstring package = argv[1];
    const std::wstring installPath = argv[2];
    const std::wstring launchLog = argv[3];
    const std::string side(argv[4], argv[4] + std::wcslen(argv[4]));
    const bool removal = argc > 5 && std::wstring(argv[5]) == L"removal";
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LAUNCH_LOG", launchLog.c_str());
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LIFETIME_MS", L"3000");

    CStartedProgram installer;
    const char* failure = nullptr;
    const HWND window = bench::OpenCustomInstallPage(installer, package, installPath, kWindowLimitMs, failure);
    if (window == nullptr) return Fail(failure);
    const HWND start = FindElement(window, L"ID_BtnTryRightnow");
    const CBenchClock installClock;
    if (!Click(FindElement(window, L"ID_BtnQuick2"))) return Fail("install button");
    const CSampling install = SampleWhile(window, [&] { return IsVisible(start); });
    if (!install.ok || !IsVisible(start)) return Fail("the install did not finish with a live window");
    std::fprintf(stderr, "responsive side=%s phase=install worst_ms=%.1f worst_at=%.2f samples=%d seconds=%.3f\n",
                 side.c_str(), install.worstMs, install.worstAtSeconds, install.samples, installClock.Seconds());

    ::DeleteFileW(launchLog.c_str());
    const CBenchClock launchClock;
    if (!Click(start, false)) return Fail("start button");
    if (!WaitFor([&] { return testsupport::Exists(launchLog); }, kWindowLimitMs, 5)) return Fail("the product did not start");
    const double startedSeconds = launchClock.Seconds();
    DWORD exitCode = 1;
    if (!installer.WaitForExit(kWindowLimitMs, &exitCode)) return Fail("the installer did not end");
    std::fprintf(stderr, "responsive side=%s phase=launch seconds=%.3f ended=%.3f\n", side.c_str(), startedSeconds,
                 launchClock.Seconds());
    std::fflush(stderr);
    if (!removal) return 0;

    CStartedProgram uninstaller;
    const std::wstring productFolder = installPath + L"\\Ventaro";
    if (!uninstaller.Start(productFolder + L"\\UnInstall.exe")) return Fail("UnInstall.exe did not start");
    const HWND removalWindow = FindMainWindow(L"卸载程序", uninstaller.ProcessId(), kWindowLimitMs);
    if (removalWindow == nullptr) return Fail("no uninstaller window");
    if (!Click(FindElement(removalWindow, L"ID_BtnGiveup"))) return Fail("give up");
    const HWND page3 = FindElement(removalWindow, L"ID_EleUninstallPage3");
    if (!WaitFor([&] { return IsVisible(page3); }, kWindowLimitMs)) return Fail("page 3");
    const CBenchClock removalClock;
    if (!Click(FindElement(removalWindow, L"ID_BtnSayGoodbye"), false)) return Fail("goodbye");
    const CSampling removed = SampleWhile(removalWindow, [] { return false; });
    if (!uninstaller.WaitForExit(kWindowLimitMs, &exitCode)) return Fail("the uninstaller did not end");
    if (!removed.ok) return Fail("the removal window stopped answering");
    std::fprintf(stderr, "responsive side=%s phase=removal worst_ms=%.1f worst_at=%.2f samples=%d seconds=%.3f\n",
                 side.c_str(), removed.worstMs, removed.worstAtSeconds, removed.samples, removalClock.Seconds());
    return 0;
}
