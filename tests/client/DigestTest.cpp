// MD5, base64, XOR and timestamp helpers.
#include "client/Digest.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Md5Hex, KnownDigests) {
    struct Case { std::string input; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 55 and 56 bytes sit on either side of the one-block padding limit.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << "input length " << c.input.size();
}

TEST(Md5Hex, LargeInputMatchesReference) {
    // One million 'a': the RFC test-suite value, across many blocks.
    EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Base64Decode, CompleteAndPartialGroups) {
    struct Case { const char* text; std::string bytes; };
    const Case cases[] = {
        {"cGM=", "pc"},
        {"cG!M", "p"},          // stops at "!", the partial group cG gives 0x70
        {"", ""},
        {"c", ""},              // a lone trailing character yields nothing
        {"cGM", "pc"},
        {"cGNk", "pcd"},
        {"aGVsbG8gd29ybGQ=", "hello world"},
        {"aGVs\nbG8=", "hel"},  // a line break is outside the alphabet: decoding stops
        {"AP8A", std::string("\x00\xff\x00", 3)},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(XorWithKey, TwiceGivesInputBack) {
    std::srand(7);
    for (int round = 0; round < 50; ++round) {
        std::string data(static_cast<size_t>(std::rand() % 300), '\0');
        for (char& c : data) c = static_cast<char>(std::rand());
        std::string key(static_cast<size_t>(1 + std::rand() % 40), '\0');
        for (char& c : key) c = static_cast<char>(std::rand());
        const std::string mixed = XorWithKey(data, key);
        ASSERT_EQ(mixed.size(), data.size());
        EXPECT_EQ(XorWithKey(mixed, key), data);
    }
}

TEST(XorWithKey, KeyRepeatsOverData) {
    EXPECT_EQ(XorWithKey(std::string("\x01\x02\x03\x04\x05", 5), std::string("\x01\x03", 2)),
              std::string("\x00\x01\x02\x07\x04", 5));
    EXPECT_EQ(XorWithKey("data", ""), "data");  // an empty key must not divide by zero
}

TEST(Timestamp, DecimalOfLow32Bits) {
    EXPECT_EQ(TimestampText(1767225600), "1767225600");  // 2026-01-01 00:00:00 UTC
    EXPECT_EQ(TimestampText(0), "0");
    EXPECT_EQ(TimestampText(2147483648LL), "-2147483648");  // 2038: the signed 32-bit view
    const long long now = std::atoll(CurrentTimestamp().c_str());
    EXPECT_GT(now, 1767225600LL);
}
