// Where the installer's copy spends its time: walks a tree with the same
// sequence of calls as CopyTree (folder creation, enumeration, the copy into
// a new name - CopyFileW over a file already there -, the per-file log entry
// inside one log burst) and adds up the performance-counter time of each
// phase. The copy it makes is real, so the file system sees what it sees
// during CopyTree.
//   bench_copyprofile SOURCE TARGET
// Prints "phase NAME calls=N seconds=S" lines and a "total" line to standard
// error; standard output gets the log's per-file diagnostics, as in CopyTree.
#include "system/FolderTree.h"
#include "installer/CopyTree.h"
#include "installer/FileCopy.h"
#include "system/DiagnosticLog.h"
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class Phase { CreateFolder, Enumerate, CopyFile, LogEntry, Count };
constexpr const char* kPhaseNames[] = {"create-folder", "enumerate", "copy-file", "log-entry"};

class CPhaseClock {
public:
    void Add(Phase phase, const LARGE_INTEGER& start) {
        const LARGE_INTEGER now = CBenchClock::Now();
        m_ticks[static_cast<int>(phase)] += now.QuadPart - start.QuadPart;
        ++m_calls[static_cast<int>(phase)];
    }
    void Print(double total) const {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        for (int i = 0; i < static_cast<int>(Phase::Count); ++i) {
            std::fprintf(stderr, "phase %s calls=%lu seconds=%.6f\n", kPhaseNames[i], m_calls[i],
                         static_cast<double>(m_ticks[i]) / static_cast<double>(frequency.QuadPart));
        }
        std::fprintf(stderr, "total seconds=%.6f\n", total);
    }

private:
    long long m_ticks[static_cast<int>(Phase::Count)] = {};
    unsigned long m_calls[static_cast<int>(Phase::Count)] = {};
};

CPhaseClock g_phases;

bool CopyFolder(const std::wstring& source, const std::wstring& target, bool parentExists) {
    LARGE_INTEGER start = CBenchClock::Now();
    bool created = false;
    if (parentExists) {
        created = ::CreateDirectoryW(target.c_str(), nullptr) != FALSE;
        if (created) {
            LogDiagnostic(L"CreateDirectory success");
        } else if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            const DWORD attributes = ::GetFileAttributesW(target.c_str());
            created = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
    } else {
        created = CreateFolderTree(target);
    }
    g_phases.Add(Phase::CreateFolder, start);
    if (!created) return false;

    WIN32_FIND_DATAW entry{};
    static std::vector<char> buffer;
    start = CBenchClock::Now();
    CUniqueFindHandle find(::FindFirstFileW((source + L"\\*").c_str(), &entry));
    g_phases.Add(Phase::Enumerate, start);
    if (!find) return false;
    for (;;) {
        const std::wstring name = entry.cFileName;
        if (!name.empty() && name[0] != L'.') {
            const std::wstring sourcePath = source + L"\\" + name;
            const std::wstring targetPath = target + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!CopyFolder(sourcePath, targetPath, true)) return false;
            } else {
                start = CBenchClock::Now();
                // As CopyTree does: the own loop into a new name, CopyFileW
                // over a file that was there.
                const bool copied =
                    CopyToNewFile(sourcePath, targetPath, entry.dwFileAttributes, entry.ftLastWriteTime, buffer) ||
                    ::CopyFileW(sourcePath.c_str(), targetPath.c_str(), FALSE);
                g_phases.Add(Phase::CopyFile, start);
                if (!copied) return false;

                start = CBenchClock::Now();
                LogDiagnostic(L"true \n");
                g_phases.Add(Phase::LogEntry, start);
            }
        }
        start = CBenchClock::Now();
        const BOOL more = ::FindNextFileW(find.get(), &entry);
        g_phases.Add(Phase::Enumerate, start);
        if (!more) break;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copyprofile SOURCE TARGET\n");
        return 2;
    }
    const CBenchClock clock;
    bool ok = false;
    {
        const CDiagnosticLogBurst logBurst;
        ok = CopyFolder(argv[1], argv[2], false);
    }
    g_phases.Print(clock.Seconds());
    return ok ? 0 : 1;
}
