// Times the install's checking copy: StagePayload(source, target, manifest,
// staging, control) as the install sequence calls it, every file compared
// with its manifest entry while it is copied. The manifest is made from
// SOURCE before the clock starts, as the package step would have made it.
//   bench_staging SOURCE TARGET
// Prints one result line to standard error:
//   staging ok=1 seconds=S files=N bytes=B
#include "installer/PayloadStaging.h"
#include "tests/bench/BenchClock.h"
#include "tests/support/PayloadManifestFiles.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_staging SOURCE TARGET\n");
        return 2;
    }
    const std::wstring source = argv[1];
    const std::wstring target = argv[2];
    const std::shared_ptr<const CPayloadManifest> manifest = testsupport::PayloadManifestOf(source);
    if (!manifest) {
        std::fprintf(stderr, "staging: no manifest of %ls\n", source.c_str());
        return 1;
    }
    // The install's journal makes the staging folder before the copy; so
    // does this, before the clock starts.
    const std::wstring staging = target + L".staging";
    if (!::CreateDirectoryW(staging.c_str(), nullptr)) {
        std::fprintf(stderr, "staging: CreateDirectoryW failed for %ls: error %lu\n", staging.c_str(), ::GetLastError());
        return 1;
    }
    CCopyControl control;
    const CBenchClock clock;
    const CStagingResult result = StagePayload(source, target, *manifest, staging, &control);
    const double seconds = clock.Seconds();
    std::fprintf(stderr, "staging ok=%d seconds=%.6f files=%u bytes=%llu\n", result.ok ? 1 : 0, seconds,
                 static_cast<unsigned>(result.stagedFiles.size()), static_cast<unsigned long long>(result.bytes));
    return result.ok ? 0 : 1;
}
