// The decoders of the service address configuration fed with mutated and
// random payloads: a deterministic loop (fixed seed) over well-formed
// configurations that are then damaged, random bytes, odd hex, short base64,
// NUL bytes and very long inputs. The decoders are built with the C++
// runtime's checks on and run on a heap whose blocks end at a guard page, so
// a read past any buffer faults; every result is checked against what the
// decoding rules say it must be.
#include "client/ClientState.h"
#include "client/Digest.h"
#include "client/MarkedPage.h"
#include "client/ServiceList.h"
#include "client/TextConversion.h"
#include "tests/hostile/GuardedHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kConfigKey[] = "quenloport";
constexpr char kStartMarker[] = "5B2D3E";
constexpr char kEndMarker[] = "3C2D5D";
constexpr std::uint32_t kSeed = 0x7A57C0DE;
// Enough for every mutation kind to meet every decoder many times over.
constexpr int kDefaultPayloads = 12000;

// Payload count: TAVRIN_MUTATION_PAYLOADS may raise it for a longer run by hand.
int PayloadCount() {
    const char* text = std::getenv("TAVRIN_MUTATION_PAYLOADS");
    const int asked = text ? std::atoi(text) : 0;
    return std::max(asked, kDefaultPayloads);
}

// ---------------------------------------------------------------- reference rules

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Base64Encode(const std::string& bytes) {
    std::string text;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (static_cast<unsigned char>(bytes[i]) << 16) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                    static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) text += kBase64Alphabet[(group >> shift) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string HexEncode(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (char c : bytes) {
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

// The published form of a configuration (the service's encoder).
std::string EncodeConfigX(const std::string& text, const std::string& expiry, const std::string& random) {
    const std::string bodyKey = Md5Hex(expiry + random + kConfigKey);
    const std::string body = XorWithKey(Base64Encode(text), bodyKey);
    return Base64Encode(body + XorWithKey(expiry, random) + XorWithKey(random, kConfigKey));
}

// The hex digit rule: code modulo 16 up to "@", that plus 9 above.
unsigned DigitRule(char c) {
    const unsigned code = static_cast<unsigned char>(c);
    return code <= 64 ? code % 16 : code % 16 + 9;
}

// What the marker search must give for `page` (searched within its first
// kMarkedPageLimit bytes; a missing marker counts as position 0).
std::string ExpectedMarkedText(const std::string& page) {
    const std::string searched = page.substr(0, kMarkedPageLimit);
    size_t start = searched.find(kStartMarker);
    size_t end = searched.find(kEndMarker);
    if (start == std::string::npos) start = 0;
    if (end == std::string::npos) end = 0;
    if (start + 6 >= end) return std::string();
    const std::string between = searched.substr(start + 6, end - start - 6);
    return between.substr(0, between.find('\0'));
}

// ---------------------------------------------------------------- generator

class CPayloadSource {
public:
    explicit CPayloadSource(std::uint32_t seed) : m_random(seed) {}

    std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : m_random() % bound; }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
    char AnyByte() { return static_cast<char>(Below(256)); }

    std::string RandomBytes(size_t length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = AnyByte();
        return bytes;
    }

    std::string RandomFrom(const std::string& alphabet, size_t length) {
        std::string text(length, '\0');
        for (char& c : text) c = alphabet[Below(static_cast<std::uint32_t>(alphabet.size()))];
        return text;
    }

    // Mostly short, sometimes around the page limit, rarely very long.
    size_t Length() {
        switch (Below(20)) {
        case 0: return kMarkedPageLimit - 12 + Below(24);
        case 1: return 20000 + Below(20000);
        case 2: return OneIn(8) ? (1u << 20) + Below(1u << 20) : Below(4096);
        default: return Below(160);
        }
    }

    // A configuration text like the service's: base addresses joined by "|",
    // sometimes a bare IPv4 address, sometimes odd pieces.
    std::string ConfigText() {
        if (OneIn(6)) {
            return std::to_string(Below(256)) + "." + std::to_string(Below(256)) + "." +
                   std::to_string(Below(256)) + "." + std::to_string(Below(256));
        }
        std::string text;
        const std::uint32_t pieces = Below(5);
        for (std::uint32_t i = 0; i <= pieces; ++i) {
            if (i != 0) text += '|';
            if (OneIn(5)) continue;  // empty piece
            text += "http://api" + std::to_string(Below(1000)) + ".example";
            if (OneIn(3)) text += RandomFrom("/-_.:0123456789abcxyz", Below(12));
        }
        return text;
    }

    std::string ExpiryText() { return std::to_string(1700000000000ULL + Below(100000000) * 1000ULL); }
    std::string RandomText() {
        std::string text(13, '\0');
        for (char& c : text) c = static_cast<char>(32 + Below(90));
        return text;
    }

    // One damage to `bytes`: flip, replace (NUL, non-hex, "="), insert,
    // delete, cut, duplicate a slice, or plant a marker.
    void Mutate(std::string& bytes) {
        const size_t at = Below(static_cast<std::uint32_t>(bytes.size() + 1));
        switch (Below(9)) {
        case 0:
            if (!bytes.empty()) bytes[std::min(at, bytes.size() - 1)] ^= static_cast<char>(1u << Below(8));
            break;
        case 1:
            if (!bytes.empty()) bytes[std::min(at, bytes.size() - 1)] = "\0G=z!\xff\x80 "[Below(8)];
            break;
        case 2: bytes.insert(at, 1, AnyByte()); break;
        case 3:
            if (!bytes.empty()) bytes.erase(std::min(at, bytes.size() - 1), 1 + Below(4));
            break;
        case 4: bytes.resize(at); break;
        case 5:
            if (at < bytes.size()) bytes.insert(at, bytes.substr(at, 1 + Below(40)));
            break;
        case 6: bytes.insert(at, OneIn(2) ? kStartMarker : kEndMarker); break;
        case 7: bytes.insert(at, std::string(1 + Below(3), '\0')); break;
        default: bytes.insert(at, RandomFrom("0123456789abcdefABCDEF", 1 + Below(7))); break;
        }
    }

private:
    std::mt19937 m_random;
};

// ---------------------------------------------------------------- checks

void CheckHexDecode(const std::string& text) {
    const std::optional<std::string> bytes = HexDecode(text);
    if (text.size() % 2 != 0) {
        ASSERT_FALSE(bytes.has_value()) << "odd length " << text.size();
        return;
    }
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), text.size() / 2);
    for (size_t i = 0; i < bytes->size(); ++i) {
        const unsigned expected = (DigitRule(text[2 * i]) * 16 + DigitRule(text[2 * i + 1])) & 0xFF;
        if (static_cast<unsigned char>((*bytes)[i]) != expected) {
            FAIL() << "pair " << i << " gives " << static_cast<unsigned>(static_cast<unsigned char>((*bytes)[i]))
                   << ", the digit rule " << expected;
        }
    }
}

// Decoding stops at the first character outside the alphabet: the result
// is that of the valid prefix, 3 bytes per group and k - 1 per group of k.
void CheckBase64Decode(const std::string& text) {
    const std::string bytes = Base64Decode(text);
    size_t valid = 0;
    while (valid < text.size() && IsBase64Character(text[valid])) ++valid;
    const size_t tail = valid % 4;
    ASSERT_EQ(bytes.size(), valid / 4 * 3 + (tail >= 2 ? tail - 1 : 0));
    if (valid < text.size()) {
        ASSERT_EQ(bytes, Base64Decode(text.substr(0, valid)));
    }
}

void CheckConfigDecode(const std::string& x, const std::string& key) {
    const size_t decodedLength = Base64Decode(x).size();
    const std::optional<std::string> text = ConfigDecode(x, key);
    ASSERT_EQ(text.has_value(), decodedLength >= 26) << "decoded length " << decodedLength;
    if (text) {
        // The body before M and T shrinks by a quarter when base64-decoded.
        ASSERT_LE(text->size(), (decodedLength - 26) / 4 * 3 + 2);
    }
}

void CheckMarkedText(const std::string& page) {
    const std::string text = ExtractMarkedText(page);
    ASSERT_EQ(text, ExpectedMarkedText(page));
    ASSERT_LT(text.size(), kMarkedPageLimit);
    ASSERT_EQ(text.find('\0'), std::string::npos);
}

// The candidate list grows by one entry per "|" plus one, in text order, and
// keeps what it held.
void CheckServiceList(const std::wstring& text) {
    CClientState state;
    state.AppendCandidateAddress(L"http://kept.example");
    ASSERT_EQ(ParseServiceList(state, text), 1);
    const std::vector<std::wstring> candidates = state.CandidateAddresses();
    ASSERT_EQ(candidates.size(), 2 + static_cast<size_t>(std::count(text.begin(), text.end(), L'|')));
    ASSERT_EQ(candidates.front(), L"http://kept.example");
    std::wstring joined;
    for (size_t i = 1; i < candidates.size(); ++i) {
        if (i != 1) joined += L'|';
        joined += candidates[i];
    }
    ASSERT_EQ(joined, text);
}

// The whole chain the list worker runs on a page: marker search, hex,
// configuration, candidate list.
void CheckPageChain(const std::string& page) {
    ASSERT_NO_FATAL_FAILURE(CheckMarkedText(page));
    const std::string payload = ExtractMarkedText(page);
    ASSERT_NO_FATAL_FAILURE(CheckHexDecode(payload));
    if (const std::optional<std::string> x = HexDecode(payload)) {
        ASSERT_NO_FATAL_FAILURE(CheckBase64Decode(*x));
        ASSERT_NO_FATAL_FAILURE(CheckConfigDecode(*x, kConfigKey));
    }
    std::string config = "untouched";
    if (DecodeServiceConfig(payload, config)) {
        std::wstring wide;
        AnsiToWide(config, wide);
        ASSERT_NO_FATAL_FAILURE(CheckServiceList(wide));
    } else {
        ASSERT_EQ(config, "untouched");
    }
}

std::string Page(const std::string& payload, CPayloadSource& source) {
    std::string page = "GIF89a" + source.RandomBytes(source.Below(40)) + kStartMarker + payload + kEndMarker;
    if (source.OneIn(4)) page += source.RandomBytes(source.Below(64));
    return page;
}

}  // namespace

TEST(GuardedHeap, BlocksEndAtAnUnreadablePage) {
    CGuardedHeapScope guard;
    const size_t before = GuardedBlockCount();
    for (size_t length : {1u, 7u, 16u, 4095u, 4096u, 10240u}) {
        std::vector<char> block(length, 'x');
        EXPECT_FALSE(IsUnreadable(block.data() + length - 1)) << length;
        EXPECT_TRUE(IsUnreadable(block.data() + length)) << length;
    }
    EXPECT_EQ(GuardedBlockCount() - before, 6u);
}

// What the guard is for: a read one byte past a block ends the process.
TEST(GuardedHeapDeathTest, AReadPastABlockFaults) {
    EXPECT_EXIT(
        {
            CGuardedHeapScope guard;
            std::string text(100, 'x');
            volatile const char* past = text.data() + text.size() + 1;
            std::fprintf(stderr, "read %d\n", *past);
        },
        ::testing::ExitedWithCode(kFaultExitCode), "fault 0xc0000005 at .*, reading ");
}

TEST(DecoderMutation, WellFormedConfigurationsRoundTripThroughTheWholeChain) {
    CPayloadSource source(kSeed);
    CGuardedHeapScope guard;
    for (int i = 0; i < 500; ++i) {
        const std::string text = source.ConfigText();
        const std::string x = EncodeConfigX(text, source.ExpiryText(), source.RandomText());
        const std::string page = Page(HexEncode(x, source.OneIn(2)), source);
        std::string config;
        ASSERT_TRUE(DecodeServiceConfig(ExtractMarkedText(page), config)) << text;
        ASSERT_EQ(config, text);
        ASSERT_NO_FATAL_FAILURE(CheckPageChain(page)) << text;
    }
}

TEST(DecoderMutation, DamagedAndRandomPayloadsGiveOnlyWhatTheRulesAllow) {
    CPayloadSource source(kSeed + 1);
    const int payloads = PayloadCount();
    int decodedDamaged = 0;
    int refused = 0;
    const size_t guardedBefore = GuardedBlockCount();
    CGuardedHeapScope guard;
    for (int i = 0; i < payloads; ++i) {
        SCOPED_TRACE("payload " + std::to_string(i));
        std::string payload;
        switch (i % 6) {
        case 0: {  // a published configuration, then damaged once to a few times
            const std::string x =
                EncodeConfigX(source.ConfigText(), source.ExpiryText(), source.RandomText());
            payload = HexEncode(x, source.OneIn(2));
            const std::uint32_t damages = 1 + source.Below(3);
            for (std::uint32_t d = 0; d < damages; ++d) source.Mutate(payload);
            break;
        }
        case 1:  // random bytes, NULs included, of any length
            payload = source.RandomBytes(source.Length());
            break;
        case 2:  // hex digits, odd and even counts
            payload = source.RandomFrom("0123456789abcdefABCDEF", source.Length());
            break;
        case 3: {  // base64 that decodes to fewer than 26 bytes, or just around it
            const std::string x = Base64Encode(source.RandomBytes(source.Below(40)));
            payload = HexEncode(source.OneIn(3) ? x.substr(0, source.Below(40)) : x, false);
            break;
        }
        case 4:  // printable junk with markers and NULs planted
            payload = source.RandomFrom("0123456789abcdefxyzXYZ=+/-| ", source.Length());
            for (int d = 0; d < 3; ++d) source.Mutate(payload);
            break;
        default: {  // a published configuration with its base64 damaged before the hex
            std::string x = EncodeConfigX(source.ConfigText(), source.ExpiryText(), source.RandomText());
            source.Mutate(x);
            payload = HexEncode(x, false);
            break;
        }
        }

        ASSERT_NO_FATAL_FAILURE(CheckHexDecode(payload));
        ASSERT_NO_FATAL_FAILURE(CheckBase64Decode(payload));
        ASSERT_NO_FATAL_FAILURE(CheckConfigDecode(payload, kConfigKey));
        ASSERT_NO_FATAL_FAILURE(CheckConfigDecode(payload, source.OneIn(2) ? std::string() : "k"));
        // The payload as a whole page, and wrapped in markers as the service would.
        ASSERT_NO_FATAL_FAILURE(CheckMarkedText(payload));
        const std::string page = Page(payload, source);
        ASSERT_NO_FATAL_FAILURE(CheckPageChain(page));

        std::string config;
        if (DecodeServiceConfig(ExtractMarkedText(page), config)) {
            ++decodedDamaged;
        } else {
            ++refused;
        }
        std::wstring wide;
        AnsiToWide(payload.substr(0, 4096), wide);
        ASSERT_NO_FATAL_FAILURE(CheckServiceList(wide));
    }
    // Both outcomes occurred, so the loop reached past the first checks.
    EXPECT_GT(decodedDamaged, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GE(payloads, 10000);
    EXPECT_GT(GuardedBlockCount() - guardedBefore, static_cast<size_t>(payloads));
}

TEST(DecoderMutation, MarkersAroundThePageLimit) {
    CPayloadSource source(kSeed + 2);
    CGuardedHeapScope guard;
    // Every placement of the end marker across the last bytes the search
    // sees, with the start marker at the front or missing.
    for (size_t endAt = kMarkedPageLimit - 20; endAt <= kMarkedPageLimit + 2; ++endAt) {
        for (bool withStart : {true, false}) {
            std::string page = source.RandomFrom("0123456789abcdef", endAt);
            if (withStart) page.replace(0, 6, kStartMarker);
            page += kEndMarker;
            page += source.RandomFrom("xyz", source.Below(30));
            ASSERT_NO_FATAL_FAILURE(CheckMarkedText(page)) << endAt;
            const bool found = endAt + 6 <= kMarkedPageLimit;
            EXPECT_EQ(ExtractMarkedText(page).size(), found ? endAt - 6 : 0u) << endAt;
        }
    }
}

TEST(DecoderMutation, HugeInputsStayWithinTheirBounds) {
    CPayloadSource source(kSeed + 3);
    CGuardedHeapScope guard;
    // 8 MB of digits: the hex decoder halves it, the page search keeps 10240.
    const std::string digits = source.RandomFrom("0123456789abcdef", 8u << 20);
    ASSERT_NO_FATAL_FAILURE(CheckHexDecode(digits));
    ASSERT_NO_FATAL_FAILURE(CheckHexDecode(digits + "f"));
    const std::string page = std::string(kStartMarker) + digits + kEndMarker;
    EXPECT_EQ(ExtractMarkedText(page), std::string());
    ASSERT_NO_FATAL_FAILURE(CheckBase64Decode(std::string(6u << 20, 'A')));
    ASSERT_NO_FATAL_FAILURE(CheckConfigDecode(std::string(6u << 20, '/'), kConfigKey));
    std::wstring bars(1u << 16, L'|');
    ASSERT_NO_FATAL_FAILURE(CheckServiceList(bars));
}
