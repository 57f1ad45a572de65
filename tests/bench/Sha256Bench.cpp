// The digest the package check runs over every byte it reads, timed two ways
// on the same bytes in memory (the disk out of the picture):
//   bench_sha256 [MIB] [ROUNDS]
// own     CSha256 (system/Sha256.h), fed 256 KiB at a time as the check reads,
//         with the processor's SHA extensions where it has them
// portable  the same with the portable engine
// bcrypt  the system's provider (BCryptHashData), fed the same pieces
// Prints per round, to standard error:
//   sha256 way=W seconds=S bytes=B mbps=M
// and fails when the two digests differ.
#include "system/Sha256.h"
#include "tests/bench/BenchClock.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

constexpr size_t kPiece = 256 * 1024;

CSha256Digest Own(const std::vector<std::uint8_t>& bytes) {
    CSha256 digest;
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        digest.Update(bytes.data() + at, bytes.size() - at < kPiece ? bytes.size() - at : kPiece);
    return digest.Finish();
}

bool System(const std::vector<std::uint8_t>& bytes, CSha256Digest& result) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    for (size_t at = 0; ok && at < bytes.size(); at += kPiece) {
        const ULONG size = static_cast<ULONG>(bytes.size() - at < kPiece ? bytes.size() - at : kPiece);
        ok = ::BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), size, 0) == 0;
    }
    ok = ok && ::BCryptFinishHash(hash, result.data(), static_cast<ULONG>(result.size()), 0) == 0;
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

void Report(const char* way, double seconds, size_t bytes) {
    std::fprintf(stderr, "sha256 way=%s seconds=%.4f bytes=%zu mbps=%.1f\n", way, seconds, bytes,
                 static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const size_t mebibytes = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 3;
    std::vector<std::uint8_t> bytes(mebibytes * 1024 * 1024);
    // Not zeros: any pattern will do for a digest, but keep it honest.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    std::fprintf(stderr, "sha256 engine=%s\n",
                 ActiveSha256Engine() == Sha256Engine::ProcessorInstructions ? "sha-extensions" : "portable");
    for (int round = 0; round < rounds; ++round) {
        CBenchClock clock;
        const CSha256Digest own = Own(bytes);
        Report("own", clock.Seconds(), bytes.size());

        if (SelectSha256Engine(Sha256Engine::Portable)) {
            clock.Restart();
            const CSha256Digest portable = Own(bytes);
            Report("portable", clock.Seconds(), bytes.size());
            SelectSha256Engine(Sha256Engine::ProcessorInstructions);
            if (portable != own) {
                std::fprintf(stderr, "sha256: the two engines differ\n");
                return 1;
            }
        }

        CSha256Digest system{};
        clock.Restart();
        if (!System(bytes, system)) {
            std::fprintf(stderr, "sha256 way=bcrypt failed\n");
            return 1;
        }
        Report("bcrypt", clock.Seconds(), bytes.size());
        if (own != system) {
            std::fprintf(stderr, "sha256: the two digests differ\n");
            return 1;
        }
    }
    return 0;
}
