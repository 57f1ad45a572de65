// Times programs' start-up as a user sees it: from CreateProcessW to the
// first visible top-level window of the new process; after a settling pause,
// reads the process's peak working set from here (the parent) and ends it.
//   bench_firstwindow ROUNDS SETTLE_MS INSTALLER BARE [BLACKHOLE_PROXY [WIZARD]]
// With BLACKHOLE_PROXY, every round also starts INSTALLER with http_proxy set
// to it (a proxy that accepts and never answers: side "install-blackhole").
// With WIZARD, every round also starts that program (a peer installer's
// wizard of the same product: side "peer-wizard"); it runs once untimed first.
// INSTALLER is started once untimed (the first start of a program pays for
// caches) to learn its window's size and styles; BARE is then started with
// "WIDTH HEIGHT STYLE EXSTYLE" to copy them, once more with "dlls" (side
// "bare-dlls": the bare window after loading the installer's system DLLs) and
// with "elements" (side "bare-elements": that, plus the layout's element
// windows).
// Then ROUNDS rounds start every side, in alternating order. One process
// does all runs, so Wine's desktop process stays up between them, as the
// desktop shell does on Windows. Each program runs in its own folder. Prints to standard error, one line per timed run:
//   firstwindow side=install seconds=S peak=BYTES
// and one "shape width=W height=H style=0x... exstyle=0x..." line.
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kWindowLimitMs = 30000;

struct CWindowSearch {
    DWORD processId = 0;
    HWND window = nullptr;
};

struct CRunResult {
    bool ok = false;
    double seconds = 0;
    SIZE_T peak = 0;
    LONG width = 0;
    LONG height = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM param) noexcept {
    auto* search = reinterpret_cast<CWindowSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

CRunResult TimeFirstWindow(const std::wstring& program, const std::wstring& arguments, DWORD settleMs) {
    CRunResult result;
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    const std::wstring folder = FolderOf(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    const CBenchClock clock;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        std::fprintf(stderr, "firstwindow: CreateProcessW failed for %ls: error %lu\n", program.c_str(),
                     ::GetLastError());
        return result;
    }
    CUniqueHandle process(started.hProcess);
    CUniqueHandle thread(started.hThread);

    CWindowSearch search;
    search.processId = started.dwProcessId;
    double seconds = -1;
    while (clock.Seconds() * 1000 < kWindowLimitMs) {
        ::EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (search.window) {
            seconds = clock.Seconds();
            break;
        }
        if (::WaitForSingleObject(process.get(), 1) == WAIT_OBJECT_0) break;
    }
    if (seconds < 0) {
        std::fprintf(stderr, "firstwindow: no visible window from %ls (process %s)\n", program.c_str(),
                     ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 ? "ended" : "still running");
        ::TerminateProcess(process.get(), 1);
        return result;
    }
    RECT rect{};
    ::GetWindowRect(search.window, &rect);
    result.width = rect.right - rect.left;
    result.height = rect.bottom - rect.top;
    result.style = static_cast<DWORD>(::GetWindowLongW(search.window, GWL_STYLE));
    result.exStyle = static_cast<DWORD>(::GetWindowLongW(search.window, GWL_EXSTYLE));

    ::WaitForSingleObject(process.get(), settleMs);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    const bool haveMemory = ::GetProcessMemoryInfo(process.get(), &counters, sizeof(counters)) != FALSE;
    const DWORD memoryError = haveMemory ? 0 : ::GetLastError();
    ::TerminateProcess(process.get(), 0);
    ::WaitForSingleObject(process.get(), 5000);
    if (!haveMemory) {
        std::fprintf(stderr, "firstwindow: GetProcessMemoryInfo failed: error %lu\n", memoryError);
        return result;
    }
    result.ok = true;
    result.seconds = seconds;
    result.peak = counters.PeakWorkingSetSize;
    return result;
}

}  // namespace

// Starts the installer with http_proxy set to `proxy` (inherited), then
// puts the previous value back.
CRunResult TimeWithProxy(const std::wstring& installer, const std::wstring& proxy, DWORD settleMs) {
    wchar_t previous[512] = {};
    const bool hadProxy = ::GetEnvironmentVariableW(L"http_proxy", previous, 512) != 0;
    ::SetEnvironmentVariableW(L"http_proxy", proxy.c_str());
    const CRunResult run = TimeFirstWindow(installer, L"", settleMs);
    ::SetEnvironmentVariableW(L"http_proxy", hadProxy ? previous : nullptr);
    return run;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: bench_firstwindow ROUNDS SETTLE_MS INSTALLER BARE [BLACKHOLE_PROXY [WIZARD]]\n");
        return 2;
    }
    const std::wstring blackhole = argc >= 6 ? argv[5] : L"";
    const std::wstring wizard = argc == 7 ? argv[6] : L"";
    const int rounds = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
    const DWORD settleMs = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    const std::wstring installer = argv[3];
    const std::wstring bare = argv[4];

    const CRunResult shape = TimeFirstWindow(installer, L"", settleMs);
    if (!shape.ok) return 1;
    wchar_t bareArguments[64] = {};
    std::swprintf(bareArguments, 64, L"%ld %ld %lx %lx", shape.width, shape.height, shape.style, shape.exStyle);
    std::fprintf(stderr, "shape width=%ld height=%ld style=0x%08lx exstyle=0x%08lx\n", shape.width, shape.height,
                 shape.style, shape.exStyle);
    if (!TimeFirstWindow(bare, bareArguments, settleMs).ok) return 1;
    // "bare-dlls": the bare window after loading the installer's DLLs.
    const std::wstring bareDllsArguments = std::wstring(bareArguments) + L" dlls";
    if (!TimeFirstWindow(bare, bareDllsArguments, settleMs).ok) return 1;
    // "bare-elements": that and the child windows of the installer's layout.
    const std::wstring bareElementsArguments = std::wstring(bareArguments) + L" elements";
    if (!TimeFirstWindow(bare, bareElementsArguments, settleMs).ok) return 1;
    if (!wizard.empty() && !TimeFirstWindow(wizard, L"", settleMs).ok) return 1;
    const char* const sides[] = {"install", "bare", "bare-dlls", "bare-elements", "install-blackhole", "peer-wizard"};
    const int sideCount = blackhole.empty() ? 4 : wizard.empty() ? 5 : 6;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < sideCount; ++turn) {
            const int side = (round + turn) % sideCount;
            const CRunResult run = side == 0   ? TimeFirstWindow(installer, L"", settleMs)
                                   : side == 1 ? TimeFirstWindow(bare, bareArguments, settleMs)
                                   : side == 2 ? TimeFirstWindow(bare, bareDllsArguments, settleMs)
                                   : side == 3 ? TimeFirstWindow(bare, bareElementsArguments, settleMs)
                                   : side == 4 ? TimeWithProxy(installer, blackhole, settleMs)
                                               : TimeFirstWindow(wizard, L"", settleMs);
            if (!run.ok) return 1;
            std::fprintf(stderr, "firstwindow side=%s round=%d seconds=%.6f peak=%lu\n", sides[side], round + 1,
                         run.seconds, static_cast<unsigned long>(run.peak));
            std::fflush(stderr);
        }
    }
    return 0;
}
