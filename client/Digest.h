// Byte-string helpers of the service client: MD5 digest text, base64 decode,
// repeating-key XOR and the request timestamp.
#pragma once

#include <cstdint>
#include <string>

// MD5 (RFC 1321) of all bytes, as 32 lowercase hexadecimal digits.
std::string Md5Hex(const std::string& bytes);

// Standard-alphabet base64. Stops at the end, the first "=", or the first
// character outside the alphabet; a trailing group of k (2 or 3) characters
// yields k - 1 bytes, a lone trailing character nothing. Never fails.
std::string Base64Decode(const std::string& text);

// data[i] XOR key[i mod key length]; the output is as long as `data`. An empty
// key returns the data unchanged (there is nothing to mix in).
std::string XorWithKey(const std::string& data, const std::string& key);

// Seconds since 1970-01-01 UTC as the signed decimal of the low 32 bits.
std::string TimestampText(int64_t secondsSinceEpoch);

// TimestampText of the current time.
std::string CurrentTimestamp();
