// Times the uninstaller's own removal: DeleteTree(folder) as the removal
// sequence calls it. Prints one result line to standard error:
//   deletetree ok=1 seconds=S
#include "tests/bench/BenchClock.h"
#include "system/DeleteTree.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_deletetree FOLDER\n");
        return 2;
    }
    const CBenchClock clock;
    const bool gone = DeleteTree(argv[1]);
    const double seconds = clock.Seconds();
    std::fprintf(stderr, "deletetree ok=%d seconds=%.6f\n", gone ? 1 : 0, seconds);
    return gone ? 0 : 1;
}
