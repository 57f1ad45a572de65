// Decoding of the published service address configuration: hex digits, the
// enciphered wire format, and the split into candidates.
#include "client/ClientState.h"
#include "client/ServiceList.h"
#include "tests/support/StandinSession.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Published by the wire-format steps for P = "http://api1.example|http://api2.example",
// A = "1767226200000" and R = "q 7xyX!a(Z*0m" (worked out independently).
constexpr char kKnownPayload[] =
    "423334325656647a58554635417963555557496a54477873436c6c5562794551617a354f5846523461685170583177546257397752"
    "336859564139566353424e56584d61585541584155394c6168645447476f61414630415656495746546452446c6f7557305549";
// The text that kKnownPayload must decode to when the key given in the tests below is used.
constexpr char kKnownConfig[] = "http://api1.example|http://api2.example";

// Upper-cases every byte so that the same payload can be fed to HexDecode in the other letter
// case. The cast keeps bytes above 127 from reaching toupper as negative values.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// HexDecode takes two digits per byte, the high digit first, in either case. An empty string
// decodes to an empty result, not to none.
TEST(HexDecode, PairsOfDigitsInEitherCase) {
    EXPECT_EQ(HexDecode("").value(), "");
    EXPECT_EQ(HexDecode("414243").value(), "ABC");
    EXPECT_EQ(HexDecode("00ff7F").value(), std::string("\x00\xff\x7f", 3));
    EXPECT_EQ(HexDecode("abcdef").value(), HexDecode("ABCDEF").value());
    EXPECT_EQ(HexDecode("aBcD").value(), "\xab\xcd");
}

// An odd count of digits leaves half a byte over, and the result is then an empty optional rather
// than a cut-short string.
TEST(HexDecode, OddDigitCountHasNoResult) {
    EXPECT_FALSE(HexDecode("4").has_value());
    EXPECT_FALSE(HexDecode("41424").has_value());
}

TEST(HexDecode, OtherCharactersFollowTheDigitRule) {
    // "G" (71) -> 71 % 16 + 9 = 16; ":" (58) -> 58 % 16 = 10.
    EXPECT_EQ(HexDecode("0G").value(), std::string(1, '\x10'));
    // Here ':' is the high digit, so its 10 becomes 0xa0.
    EXPECT_EQ(HexDecode(":0").value(), std::string(1, '\xa0'));
}

// The payload decodes in two steps, HexDecode and then ConfigDecode with the key.
// DecodeServiceConfig takes no key, yet it must give the same text, and both letter cases must
// give kKnownConfig.
TEST(ConfigDecode, KnownPayloadInBothCases) {
    const std::optional<std::string> lower = HexDecode(kKnownPayload);
    const std::optional<std::string> upper = HexDecode(Upper(kKnownPayload));
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(ConfigDecode(*lower, "quenloport").value(), kKnownConfig);
    EXPECT_EQ(ConfigDecode(*upper, "quenloport").value(), kKnownConfig);
    std::string config;
    ASSERT_TRUE(DecodeServiceConfig(kKnownPayload, config));
    EXPECT_EQ(config, kKnownConfig);
}

TEST(ConfigDecode, WrongKeyDoesNotGiveTheText) {
    const std::optional<std::string> bytes = HexDecode(kKnownPayload);
    ASSERT_TRUE(bytes);
    EXPECT_NE(ConfigDecode(*bytes, "otherkey!!").value_or(""), kKnownConfig);
}

// The smallest accepted length lies between the 24 and 27 decoded bytes that these inputs give,
// which matches the 26 in the test's name. An empty input fails as well.
TEST(ConfigDecode, FewerThan26BytesHaveNoResult) {
    // 32 base64 characters = 24 bytes; 36 = 27 bytes.
    EXPECT_FALSE(ConfigDecode(std::string(32, 'A'), "quenloport").has_value());
    EXPECT_FALSE(ConfigDecode("", "quenloport").has_value());
    EXPECT_TRUE(ConfigDecode(std::string(36, 'A'), "quenloport").has_value());
}

TEST(ConfigDecode, UndecodablePayloadsCountAsNone) {
    // Every failure below must leave config at its old value, so that a caller never sees
    // half-decoded text and goes by the return value alone.
    std::string config = "unchanged";
    EXPECT_FALSE(DecodeServiceConfig("", config));
    EXPECT_FALSE(DecodeServiceConfig(std::string(kKnownPayload) + "4", config));  // odd digit count
    EXPECT_FALSE(DecodeServiceConfig("41414141", config));                          // 3 bytes after base64
    EXPECT_EQ(config, "unchanged");
}

// Every '|' ends a piece, so n bars give n+1 candidates and empty pieces are kept. "|a|" gives
// three, the first and last empty, and even "" gives one empty candidate. ParseServiceList returns
// 1 for each of these cases.
TEST(ParseServiceList, SplitsAtEveryBarAndKeepsEmptyPieces) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> candidates;
    };
    const Case cases[] = {
        {L"http://a.example|http://b.example", {L"http://a.example", L"http://b.example"}},
        {L"10.0.0.1", {L"10.0.0.1"}},
        {L"", {L""}},
        {L"a||b", {L"a", L"", L"b"}},
        {L"|a|", {L"", L"a", L""}},
    };
    for (const Case& c : cases) {
        CClientState state;
        EXPECT_EQ(ParseServiceList(state, c.text), 1);
        EXPECT_EQ(state.CandidateAddresses(), c.candidates) << c.text;
    }
}

// A second call adds to the candidates already in the state; nothing is cleared between the two
// lists.
TEST(ParseServiceList, AppendsWithoutClearing) {
    CClientState state;
    ParseServiceList(state, L"a|b");
    ParseServiceList(state, L"c");
    EXPECT_EQ(state.CandidateAddresses(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

// Round trip through the stand-in's encoder: fresh A and R every time.
TEST(ConfigDecode, RoundTripThroughTheStandinEncoder) {
    // There are 3 letter cases times 5 texts times 4 rounds, 60 round trips in all, each with a
    // fresh A and R. The decoder therefore cannot rely on any one pair of those values, and the
    // empty pieces and the 700-byte text must come back unchanged.
    const std::string texts[] = {"10.0.0.1", "http://api1.example|http://api2.example", "x", "|a||b|",
                                 std::string(700, 'q')};
    for (const char* letterCase : {"lower", "upper", "mixed"}) {
        for (const std::string& text : texts) {
            for (int round = 0; round < 4; ++round) {
                CEncodedConfig encoded;
                std::string error;
                ASSERT_TRUE(StandinEncodeConfig(text, letterCase, encoded, error)) << error;
                std::string config;
                ASSERT_TRUE(DecodeServiceConfig(encoded.payload, config)) << encoded.payload;
                EXPECT_EQ(config, text) << "A=" << encoded.expiry << " R=" << encoded.random << " " << letterCase;
            }
        }
    }
}
