// Times the installer's own tree copy: CopyTree(source, target, control) as
// the install sequence calls it, with a copy control (the tree counted first,
// every file reported, a stop looked for before each); with "--no-control"
// as CopyTree(source, target). Prints one result line to standard error:
//   copytree ok=1 seconds=S files=N kept=K bytes=B
// Standard output carries CopyTree's own per-file diagnostics; the benchmark
// script sends it nowhere, as for the windowed installer.
#include "installer/CopyTree.h"
#include "tests/bench/BenchClock.h"

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const bool withControl = !(argc == 4 && std::wcscmp(argv[3], L"--no-control") == 0);
    if (argc != 3 && !(argc == 4 && !withControl)) {
        std::fprintf(stderr, "usage: bench_copytree SOURCE TARGET [--no-control]\n");
        return 2;
    }
    CCopyControl control;
    const CBenchClock clock;
    const CCopyResult result = CopyTree(argv[1], argv[2], withControl ? &control : nullptr);
    const double seconds = clock.Seconds();
    std::fprintf(stderr, "copytree ok=%d seconds=%.6f files=%u kept=%u bytes=%llu\n", result.ok ? 1 : 0, seconds,
                 result.filesCopied, result.filesKept, static_cast<unsigned long long>(result.bytes));
    if (!result.ok) {
        std::fprintf(stderr, "copytree failed: %ls on %ls: error %lu\n", result.failedApi.c_str(),
                     result.failedPath.c_str(), static_cast<unsigned long>(result.error));
        return 1;
    }
    return 0;
}
