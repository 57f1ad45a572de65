// SHA-256 (FIPS 180-4) of bytes fed in pieces, for checking the product's
// files against the digests the package was built with while they are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using CSha256Digest = std::array<std::uint8_t, 32>;

// How the blocks are digested. Values never change.
enum class Sha256Engine {
    Portable = 0,               // plain C++, any processor
    ProcessorInstructions = 1,  // the x86 SHA extensions (SHA-NI), about ten times as fast
};

// The engine every CSha256 uses: the processor's instructions when it has
// them (checked once, with CPUID), otherwise the portable one.
Sha256Engine ActiveSha256Engine() noexcept;
// Chooses the engine, for tests and the bench that compare them; false (and
// nothing changed) when the processor lacks the instructions. Call it before
// any digest runs: digests under way are not told.
bool SelectSha256Engine(Sha256Engine engine) noexcept;

// One running digest. Feed any number of pieces of any size with Update, then
// Finish once; after Finish the object starts over as if new. Not shared
// between threads: each reader owns its own.
class CSha256 {
public:
    CSha256() noexcept;
    void Update(const void* data, size_t size) noexcept;
    CSha256Digest Finish() noexcept;

private:
    void Reset() noexcept;
    // Digests `blocks` whole blocks of 64 bytes each into m_state.
    void Compress(const std::uint8_t* data, size_t blocks) noexcept;

    std::uint32_t m_state[8];
    std::uint64_t m_nBytes = 0;       // bytes fed since the start
    std::uint8_t m_pending[64];       // the start of a block not yet complete
    size_t m_nPending = 0;
};

// Lower-case hexadecimal, 64 characters.
std::string Sha256Hex(const CSha256Digest& digest);

// The digest of one buffer at once.
CSha256Digest Sha256Of(const void* data, size_t size) noexcept;
