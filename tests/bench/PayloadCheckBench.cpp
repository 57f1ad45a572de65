// The package check without copying (CheckPackageAgainstManifest), timed on a
// tree and the manifest scripts/lib/payload-manifest.py wrote for it:
//   bench_payloadcheck MANIFEST FOLDER
// Prints to standard error
//   payloadcheck seconds=S files=N bytes=B result=R engine=E
// and exits 1 when the check does not pass.
#include "installer/PayloadManifest.h"
#include "system/Sha256.h"
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"

#include <cstdio>
#include <string>

namespace {

// Sizes the buffer with GetFileSizeEx and fills it with one ReadFile; false when the file cannot
// be opened or sized or the read comes up short. An empty file succeeds without a read.
bool ReadWhole(const wchar_t* path, std::string& bytes) {
    CUniqueFileHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size)) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    return bytes.empty() || (::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                             got == bytes.size());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_payloadcheck MANIFEST FOLDER\n");
        return 2;
    }
    std::string text;
    CPayloadManifest manifest;
    std::wstring error;
    // Only the parser fills `error`, so a file that cannot be read prints the line with nothing
    // after the colon.
    if (!ReadWhole(argv[1], text) || ParsePayloadManifest(text, manifest, error) != ManifestLoad::Ok) {
        std::fprintf(stderr, "payloadcheck: the manifest cannot be read: %ls\n", error.c_str());
        return 1;
    }
    CCopyControl progress;
    CPayloadProblem problem;
    std::vector<std::wstring> extras;
    // Started after the manifest is parsed, so only CheckPackageAgainstManifest is timed.
    CBenchClock clock;
    const PayloadCheck result = CheckPackageAgainstManifest(argv[2], manifest, problem, extras, &progress);
    const double seconds = clock.Seconds();
    // files and bytes are the counters the check advanced in `progress`; engine names the SHA-256
    // implementation that was active.
    std::fprintf(stderr, "payloadcheck seconds=%.3f files=%u bytes=%llu result=%d engine=%s\n", seconds,
                 progress.doneFiles.load(), static_cast<unsigned long long>(progress.doneBytes.load()),
                 static_cast<int>(result),
                 ActiveSha256Engine() == Sha256Engine::ProcessorInstructions ? "sha-extensions" : "portable");
    if (result != PayloadCheck::Ok)
        std::fprintf(stderr, "payloadcheck: %ls: %ls\n", problem.relativePath.c_str(),
                     PayloadProblemText(problem).c_str());
    // 0 when the check passes, 1 otherwise; a wrong argument count returned 2 above.
    return result == PayloadCheck::Ok ? 0 : 1;
}
