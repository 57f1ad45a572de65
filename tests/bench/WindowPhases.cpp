// Where the installer's first window spends its time, phase by phase, in one
// process that makes the same calls as Install.exe up to its first painted
// window (the service lookup and the product stop, which start on workers
// after the window shows, left out):
//   bench_windowphases install PACKAGE_FOLDER
//   bench_windowphases bare                     a plain window in the same
//                                               process image (same imports)
// Prints "windowphase mode=M phase=NAME ms=T" lines to standard error, the
// first being the time from the process's creation to wmain (loader, static
// imports, C runtime). The first of "com" and "create-window" pays for the
// process's first call into the window system.
#include "system/DllSearch.h"
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"
#include "ui/XCGUI.h"

#include <cstdio>
#include <string>

namespace {

// Milliseconds since this process was created, on the system's clock.
double MsSinceProcessCreation() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER a, b;
    a.LowPart = created.dwLowDateTime;
    a.HighPart = created.dwHighDateTime;
    b.LowPart = now.dwLowDateTime;
    b.HighPart = now.dwHighDateTime;
    return static_cast<double>(b.QuadPart - a.QuadPart) / 10000.0;
}

class CPhaseTimer {
public:
    explicit CPhaseTimer(const char* mode) : m_mode(mode) {}
    void Mark(const char* phase) {
        const double ms = m_clock.Seconds() * 1000;
        std::fprintf(stderr, "windowphase mode=%s phase=%s ms=%.3f\n", m_mode, phase, ms - m_lastMs);
        m_lastMs = ms;
    }

private:
    const char* m_mode;
    CBenchClock m_clock;
    double m_lastMs = 0;
};

// Handles what is queued (the first paint among it) until nothing is left.
void PumpUntilIdle() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const double entryMs = MsSinceProcessCreation();
    const std::wstring mode = argc >= 2 ? argv[1] : L"";
    if (mode == L"bare") {
        std::fprintf(stderr, "windowphase mode=bare phase=process-start ms=%.3f\n", entryMs);
        CPhaseTimer timer("bare");
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &BareProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = L"TavrinBenchPhaseBare";
        ::RegisterClassW(&windowClass);
        HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"bare", WS_POPUP, 100, 100, 600, 400,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
        timer.Mark("create-window");
        ::ShowWindow(window, SW_SHOW);
        timer.Mark("show");
        ::UpdateWindow(window);
        PumpUntilIdle();
        timer.Mark("first-paint");
        return 0;
    }
    if (mode != L"install" || argc != 3) {
        std::fprintf(stderr, "usage: bench_windowphases install PACKAGE_FOLDER | bare\n");
        return 2;
    }
    std::fprintf(stderr, "windowphase mode=install phase=process-start ms=%.3f\n", entryMs);
    CPhaseTimer timer("install");
    // As the installer starts: the search restricted and the system DLLs
    // that components load by bare name preloaded from System32.
    SecureDllLoading();
    timer.Mark("dll-preload");
    CComScope com(COINIT_APARTMENTTHREADED);
    timer.Mark("com");
    if (!XInitXCGUI(FALSE)) return 1;
    XC_EnableDebugFile(FALSE);
    timer.Mark("toolkit-init");
    const std::wstring folder = std::wstring(argv[2]) + L"\\Install\\TavrinIP";
    XC_LoadResource((folder + L"\\resource.res").c_str(), folder.c_str());
    timer.Mark("load-resource");
    HWINDOW window = XC_LoadLayout((folder + L"\\Install.xml").c_str(), nullptr);
    if (window == nullptr) return 1;
    timer.Mark("load-layout");
    XWnd_AdjustLayout(window);
    XWnd_AdjustLayoutObject(window);
    timer.Mark("adjust-layout");
    // Shows and paints at once (the toolkit's show ends with UpdateWindow).
    XWnd_ShowWindow(window, SW_SHOW);
    timer.Mark("show-and-paint");
    PumpUntilIdle();
    timer.Mark("queued-messages");
    XExitXCGUI();
    return 0;
}
