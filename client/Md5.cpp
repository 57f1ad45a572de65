// MD5 (RFC 1321): a compact init/update/final routine of our own.
#include "client/Digest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The context holds the four running digest words (starting from the RFC 1321 initial values), the
// message length in bits, and the partial 64-byte block that is waiting for a Transform.
struct Md5Context {
    uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    uint64_t bitCount = 0;
    unsigned char block[64] = {};
    size_t blockFill = 0;
};

// These are RFC 1321's additive constants, one for each of the 64 steps.
constexpr uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The table gives the rotation amounts: each row is one round of 16 steps, cycling through four
// amounts.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The count is always between 4 and 23 here, so neither shift is by 32 bits.
uint32_t RotateLeft(uint32_t value, int count) { return (value << count) | (value >> (32 - count)); }

void Transform(Md5Context& ctx, const unsigned char* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // Words are read little-endian, so bytes 01 02 03 04 give 0x04030201.
        words[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
                   (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    }
    uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t mixed;
        int wordIndex;
        // Each round of 16 steps uses its own mixing function and its own order of message words;
        // for example, step 17 reads word (5*17+1) % 16 = 6.
        if (i < 16) {
            mixed = (b & c) | (~b & d);
            wordIndex = i;
        } else if (i < 32) {
            mixed = (d & b) | (~d & c);
            wordIndex = (5 * i + 1) % 16;
        } else if (i < 48) {
            mixed = b ^ c ^ d;
            wordIndex = (3 * i + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            wordIndex = (7 * i) % 16;
        }
        // Each step shifts the registers by one place (a takes d, d takes c, c takes b), and only
        // the new b is computed.
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + mixed + kSineTable[i] + words[wordIndex], kShifts[i]);
        a = next;
    }
    // The block's result is added to the chaining state modulo 2^32, so the next block starts from
    // it.
    ctx.state[0] += a;
    ctx.state[1] += b;
    ctx.state[2] += c;
    ctx.state[3] += d;
}

void Update(Md5Context& ctx, const unsigned char* data, size_t length) {
    ctx.bitCount += static_cast<uint64_t>(length) * 8;
    while (length > 0) {
        const size_t take = std::min(length, sizeof(ctx.block) - ctx.blockFill);
        std::memcpy(ctx.block + ctx.blockFill, data, take);
        ctx.blockFill += take;
        data += take;
        length -= take;
        // Transform runs only on a full block; leftover bytes wait in block for the next Update or
        // Final.
        if (ctx.blockFill == sizeof(ctx.block)) {
            Transform(ctx, ctx.block);
            ctx.blockFill = 0;
        }
    }
}

void Final(Md5Context& ctx, unsigned char digest[16]) {
    // The count is saved before padding, because the padding calls to Update add to bitCount as
    // well.
    const uint64_t bitCount = ctx.bitCount;
    const unsigned char padStart = 0x80;
    Update(ctx, &padStart, 1);
    const unsigned char zero = 0;
    while (ctx.blockFill != 56) Update(ctx, &zero, 1);
    unsigned char lengthBytes[8];
    // The bit count is written little-endian; these 8 bytes fill the block to 64 and trigger the
    // last Transform.
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(bitCount >> (8 * i));
    Update(ctx, lengthBytes, 8);
    // Each state word is written low byte first, which gives the digest's byte order.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<unsigned char>(ctx.state[i] >> (8 * j));
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
    Md5Context ctx;
    Update(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[16];
    Final(ctx, digest);
    char text[33];
    // With a size of 3, each snprintf writes two hex digits and a NUL; the final NUL lands in
    // text[32], and the explicit length of 32 leaves it out.
    for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, "%02x", digest[i]);
    return std::string(text, 32);
}
