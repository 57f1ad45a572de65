// SHA-256 with the x86 SHA extensions where the processor has them and plain
// C++ elsewhere. Measured under Wine against the system's BCrypt provider
// (tests/bench/Sha256Bench.cpp, README): the portable code alone is as fast as
// BCrypt, the SHA extensions about ten times as fast.
#include "system/Sha256.h"

#include <atomic>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Only x86 builds compile the SHA-extension path; elsewhere ProcessorHasShaExtensions is a
// constant false, so the engine stays Portable.
#define TAVRIN_SHA256_X86 1
#endif

namespace {

// The standard's 64 round constants, one per round; the SHA-extension path also reads them four at
// a time as vectors.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The standard's starting hash value, copied into `m_state` by Reset.
constexpr std::uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// Callers pass only counts from 1 to 31; a count of 0 would shift by 32.
inline std::uint32_t RotateRight(std::uint32_t value, unsigned count) {
    return (value >> count) | (value << (32 - count));
}

inline std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

inline void StoreBigEndian(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = std::uint8_t(value >> 24);
    bytes[1] = std::uint8_t(value >> 16);
    bytes[2] = std::uint8_t(value >> 8);
    bytes[3] = std::uint8_t(value);
}

// One 64-byte block: 16 words from the block, 48 more derived, then 64 rounds over a working copy
// of `state`, added back into it at the end.
void CompressPortable(std::uint32_t* state, const std::uint8_t* block) noexcept {
    std::uint32_t schedule[64];
    for (int i = 0; i < 16; ++i) schedule[i] = LoadBigEndian(block + 4 * i);
    // Each later word mixes four earlier ones; e.g. word 16 uses words 0, 1, 9 and 14.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            RotateRight(schedule[i - 15], 7) ^ RotateRight(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const std::uint32_t s1 =
            RotateRight(schedule[i - 2], 17) ^ RotateRight(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Every round shifts the eight working words down by one place, and only `a` and `e` take new
    // values.
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + sum1 + choice + kRoundConstants[i] + schedule[i];
        const std::uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#ifdef TAVRIN_SHA256_X86
// Intel's SHA extensions: sha256rnds2 does two rounds on the state held as
// (A,B,E,F) and (C,D,G,H); sha256msg1/msg2 extend the message schedule four
// words at a time. The 32-bit Windows stack is only 4-byte aligned, and the
// compiler spills xmm registers to it with aligned moves: the function aligns
// its own frame.
__attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer)) void CompressWithShaExtensions(
    std::uint32_t* state, const std::uint8_t* data, size_t blocks) noexcept {
    // The shuffle mask reverses the bytes inside each 32-bit lane, turning the block's big-endian
    // words into the lane order the instructions expect.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The names list lanes from highest to lowest. The 0xB1 shuffle swaps neighbouring lanes and
    // 0x1B reverses all four, so state a,b,c,d and e,f,g,h become cdab and efgh.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // The high half of `cdab` joins the high half of `efgh` to form (a,b,e,f). The blend takes the
    // other halves to form (c,d,g,h).
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i words[4];
#pragma GCC unroll 16
        // Each group is four rounds, so 16 groups make 64. `words` is a ring of four schedule
        // vectors, and group g uses words[g % 4].
        for (int group = 0; group < 16; ++group) {
            __m128i& current = words[group % 4];
            // Only groups 0 to 3 load message words. Groups 4 to 15 find theirs already extended
            // in the ring by the msg1/msg2 steps of earlier groups.
            if (group < 4)
                current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
                                           byteSwap);
            __m128i message = _mm_add_epi32(
                current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // msg2 finishes the vector for group g + 1 and is needed only for groups 4 to 15,
            // which is why it runs in groups 3 to 14.
            if (group >= 3 && group <= 14) {
                __m128i& next = words[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // rnds2 consumes only the low two words of `message`; shuffle 0x0E brings the upper
            // two down for the second pair of rounds.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
            // msg1 starts the words that group g + 3 will use, so it runs only in groups 1 to 12.
            if (group >= 1 && group <= 12) {
                __m128i& previous = words[(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // This undoes the lane order set up before the loop, so that `state` again holds a..h in
    // order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool ProcessorHasShaExtensions() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    // Leaf 7 carries the SHA bit. `__get_cpuid_count` fails on a processor whose highest leaf is
    // below 7, and SSSE3 and SSE4.1 cover the shuffle, align and blend intrinsics used above.
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return ssse3 && sse41 && (ebx & bit_SHA) != 0;
}
#else
bool ProcessorHasShaExtensions() noexcept { return false; }
#endif

// A function-local static, so CPUID is queried once on first use. The language makes that first
// initialization safe across threads.
std::atomic<Sha256Engine>& EngineInUse() noexcept {
    static std::atomic<Sha256Engine> engine{ProcessorHasShaExtensions() ? Sha256Engine::ProcessorInstructions
                                                                         : Sha256Engine::Portable};
    return engine;
}

}  // namespace

Sha256Engine ActiveSha256Engine() noexcept { return EngineInUse().load(std::memory_order_relaxed); }

// On refusal the engine in use stays as it was. Relaxed ordering is enough because only the value
// itself is read.
bool SelectSha256Engine(Sha256Engine engine) noexcept {
    if (engine == Sha256Engine::ProcessorInstructions && !ProcessorHasShaExtensions()) return false;
    EngineInUse().store(engine, std::memory_order_relaxed);
    return true;
}

CSha256::CSha256() noexcept { Reset(); }

void CSha256::Reset() noexcept {
    std::memcpy(m_state, kInitialState, sizeof m_state);
    m_nBytes = 0;
    m_nPending = 0;
}

// The engine is read once per call, so one call never mixes the two engines.
void CSha256::Compress(const std::uint8_t* data, size_t blocks) noexcept {
#ifdef TAVRIN_SHA256_X86
    if (ActiveSha256Engine() == Sha256Engine::ProcessorInstructions) {
        CompressWithShaExtensions(m_state, data, blocks);
        return;
    }
#endif
    for (; blocks > 0; --blocks, data += 64) CompressPortable(m_state, data);
}

void CSha256::Update(const void* data, size_t size) noexcept {
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    // The byte count includes the padding fed by Finish. Finish captures the message length before
    // that padding goes in.
    m_nBytes += size;
    // The pending block is topped up first. For example, with 60 bytes pending and 100 fed, 4
    // bytes complete the block, 64 go straight to Compress, and 32 wait.
    if (m_nPending > 0) {
        const size_t take = size < 64 - m_nPending ? size : 64 - m_nPending;
        std::memcpy(m_pending + m_nPending, bytes, take);
        m_nPending += take;
        bytes += take;
        size -= take;
        if (m_nPending < 64) return;
        Compress(m_pending, 1);
        m_nPending = 0;
    }
    // Whole blocks straight from the caller's buffer: no copy on the long run.
    const size_t blocks = size / 64;
    if (blocks > 0) Compress(bytes, blocks);
    bytes += blocks * 64;
    size -= blocks * 64;
    // Fewer than 64 bytes remain at this point, and they fit in the now-empty pending buffer.
    if (size > 0) {
        std::memcpy(m_pending, bytes, size);
        m_nPending = size;
    }
}

CSha256Digest CSha256::Finish() noexcept {
    const std::uint64_t bitCount = m_nBytes * 8;
    // The padding: one 1 bit, zeros up to 56 bytes into a block, then the
    // message length in bits, big-endian.
    std::uint8_t tail[72] = {0x80};
    // The padding brings the pending bytes to 56 in this block or, past 55, in the next one. With
    // 10 pending, 46 bytes are added; with 60 pending, 60 are added and the length ends a second
    // block at 128 bytes. Padding never exceeds 64, well within `tail`.
    const size_t padding = (m_nPending < 56 ? 56 : 120) - m_nPending;
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(bitCount >> (56 - 8 * i));
    Update(tail, padding);
    Update(length, sizeof length);

    CSha256Digest digest{};
    for (int i = 0; i < 8; ++i) StoreBigEndian(m_state[i], digest.data() + 4 * i);
    // The object is reset so it can digest a new message as if freshly made.
    Reset();
    return digest;
}

// The high nibble comes first: a byte of 0x3a gives "3a".
std::string Sha256Hex(const CSha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

CSha256Digest Sha256Of(const void* data, size_t size) noexcept {
    CSha256 digest;
    digest.Update(data, size);
    return digest.Finish();
}
