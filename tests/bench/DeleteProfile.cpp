// Where the uninstaller's removal spends its time: the same calls as
// DeleteTree (enumeration into a list, then DeleteFileW per file and
// RemoveDirectoryW per emptied folder), each phase added up with the
// performance counter.
//   bench_deleteprofile FOLDER
// Prints "phase NAME calls=N seconds=S" lines and a "total" line to standard error.
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each Phase value indexes g_ticks, g_calls and kPhaseNames alike; Count sizes the arrays, so a
// new phase needs its name at the same position.
enum class Phase { Enumerate, DeleteFile, RemoveFolder, Count };
constexpr const char* kPhaseNames[] = {"enumerate", "delete-file", "remove-folder"};
long long g_ticks[static_cast<int>(Phase::Count)] = {};
unsigned long g_calls[static_cast<int>(Phase::Count)] = {};

// Raw counter ticks are summed here and turned into seconds only when wmain prints them.
void Add(Phase phase, const LARGE_INTEGER& start) {
    g_ticks[static_cast<int>(phase)] += CBenchClock::Now().QuadPart - start.QuadPart;
    ++g_calls[static_cast<int>(phase)];
}

bool DeleteFolder(const std::wstring& folder) {
    std::vector<WIN32_FIND_DATAW> entries;
    LARGE_INTEGER start = CBenchClock::Now();
    {
        // The enclosing scope closes the find handle before any entry is deleted, and that closing
        // falls inside the enumerate time.
        WIN32_FIND_DATAW entry{};
        CUniqueFindHandle find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                                  FindExSearchNameMatch, nullptr, 0));
        // A folder that cannot be listed leaves the list empty and goes straight to
        // RemoveDirectoryW.
        if (find) {
            do {
                if (::lstrcmpW(entry.cFileName, L".") == 0 || ::lstrcmpW(entry.cFileName, L"..") == 0) continue;
                entries.push_back(entry);
            } while (::FindNextFileW(find.get(), &entry));
        }
    }
    Add(Phase::Enumerate, start);
    // Subfolders are timed inside their own calls, so no tick is counted twice; a subfolder's
    // result is not checked and shows only as this folder failing to be removed.
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::wstring path = folder + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DeleteFolder(path);
        } else {
            start = CBenchClock::Now();
            ::DeleteFileW(path.c_str());
            Add(Phase::DeleteFile, start);
        }
    }
    start = CBenchClock::Now();
    const bool removed = ::RemoveDirectoryW(folder.c_str()) != FALSE;
    Add(Phase::RemoveFolder, start);
    return removed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_deleteprofile FOLDER\n");
        return 2;
    }
    const CBenchClock clock;
    const bool ok = DeleteFolder(argv[1]);
    // Taken before printing; the phases sum to less than this, as path building and list growth
    // fall in no phase.
    const double total = clock.Seconds();
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < static_cast<int>(Phase::Count); ++i) {
        std::fprintf(stderr, "phase %s calls=%lu seconds=%.6f\n", kPhaseNames[i], g_calls[i],
                     static_cast<double>(g_ticks[i]) / static_cast<double>(frequency.QuadPart));
    }
    std::fprintf(stderr, "total seconds=%.6f\n", total);
    return ok ? 0 : 1;
}
