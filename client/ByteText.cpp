// Base64 decoding, repeating-key XOR and the request timestamp.
#include "client/Digest.h"

#include <cstdio>
#include <ctime>

namespace {

// Value of a base64 character, or -1 for anything outside the alphabet.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Decode(const std::string& text) {
    std::string bytes;
    // Each full group of four characters gives three bytes, and two more bytes cover the largest
    // partial group.
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int groupLength = 0;
    for (char c : text) {
        const int value = Base64Value(c);
        if (value < 0) break;  // "=" and any other stray character end the input
        // Each character adds six bits, and four characters make 24 bits emitted high byte first;
        // for example, "TWFu" gives 19, 22, 5, 46, which is 0x4D616E, or "Man".
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++groupLength == 4) {
            bytes.push_back(static_cast<char>(group >> 16));
            bytes.push_back(static_cast<char>(group >> 8));
            bytes.push_back(static_cast<char>(group));
            group = 0;
            groupLength = 0;
        }
    }
    // Two leftover characters carry 12 bits, and shifting by 4 keeps the top 8 as one byte. Three
    // leftover characters carry 18 bits, and shifting by 10 and then by 2 gives two bytes. One
    // leftover character of 6 bits gives nothing.
    if (groupLength == 2) {
        bytes.push_back(static_cast<char>(group >> 4));
    } else if (groupLength == 3) {
        bytes.push_back(static_cast<char>(group >> 10));
        bytes.push_back(static_cast<char>(group >> 2));
    }
    return bytes;
}

std::string XorWithKey(const std::string& data, const std::string& key) {
    if (key.empty()) return data;
    std::string mixed(data);
    // The key repeats over the data; with a 3-byte key, data byte 3 uses key byte 0, since 3 % 3
    // is 0.
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<char>(mixed[i] ^ key[i % key.size()]);
    return mixed;
}

std::string TimestampText(int64_t secondsSinceEpoch) {
    char text[16];
    // Only the low 32 bits are kept and printed as signed, so the longest text is "-2147483648",
    // 11 characters, which fits the 16-byte buffer with its NUL.
    std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(static_cast<uint32_t>(secondsSinceEpoch)));
    return text;
}

std::string CurrentTimestamp() { return TimestampText(static_cast<int64_t>(std::time(nullptr))); }
