// Service address list download and decoding; see ServiceList.h.
#include "client/ServiceList.h"

#include "client/ClientState.h"
#include "client/Digest.h"
#include "client/MarkedPage.h"
#include "client/ServiceConstants.h"
#include "client/TextConversion.h"
#include "system/RouteRepair.h"

#include <exception>

namespace {

// Two parts of this length, M and T, make up the last 26 decoded bytes.
constexpr size_t kTrailerPartLength = 13;  // M and T are 13 bytes each

// A digit's value is its code modulo 16 up to "@" (code 64), and that plus
// 9 above: "0"-"9" -> 0-9, "A"-"F" and "a"-"f" -> 10-15.
unsigned char HexDigitValue(char digit) {
    const unsigned code = static_cast<unsigned char>(digit);
    // For example, "B" (66) gives 66 % 16 + 9 = 11, "b" (98) gives 2 + 9 = 11, and "7" (55) gives
    // 7.
    return static_cast<unsigned char>(code <= 64 ? code % 16 : code % 16 + 9);
}

}  // namespace

std::optional<std::string> HexDecode(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes(text.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The first digit is the high nibble, so "4F" gives 4*16 + 15 = 0x4F.
        bytes[i] = static_cast<char>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
    }
    return bytes;
}

std::optional<std::string> ConfigDecode(const std::string& x, const std::string& key) {
    const std::string decoded = Base64Decode(x);
    if (decoded.size() < 2 * kTrailerPartLength) return std::nullopt;
    // The layout is Body | M | T; for example, 40 decoded bytes give a 14-byte body, M as bytes
    // 14-26 and T as bytes 27-39.
    const size_t bodyLength = decoded.size() - 2 * kTrailerPartLength;
    const std::string body = decoded.substr(0, bodyLength);
    const std::string masked = decoded.substr(bodyLength, kTrailerPartLength);
    const std::string tail = decoded.substr(bodyLength + kTrailerPartLength);
    // T unmasked with the key gives the random part, which in turn unmasks M. The 32 hex digits of
    // MD5(M unmasked + random + key) then unmask the body, and the unmasked body is itself base64
    // text.
    const std::string random = XorWithKey(tail, key);
    const std::string expiry = XorWithKey(masked, random);
    const std::string bodyKey = Md5Hex(expiry + random + key);
    return Base64Decode(XorWithKey(body, bodyKey));
}

bool DecodeServiceConfig(const std::string& payload, std::string& config) {
    if (payload.empty()) return false;
    const std::optional<std::string> bytes = HexDecode(payload);
    if (!bytes) return false;
    std::optional<std::string> decoded = ConfigDecode(*bytes, kConfigKey);
    if (!decoded) return false;
    config = std::move(*decoded);
    return true;
}

int ParseServiceList(CClientState& state, const std::wstring& text) {
    size_t pieceStart = 0;
    for (;;) {
        // For example, "a|b" appends "a" and "b", and "a||" appends "a", "" and "". Text without a
        // bar, including empty text, appends one entry.
        const size_t bar = text.find(L'|', pieceStart);
        if (bar == std::wstring::npos) {
            state.AppendCandidateAddress(text.substr(pieceStart));
            return 1;
        }
        state.AppendCandidateAddress(text.substr(pieceStart, bar - pieceStart));
        pieceStart = bar + 1;
    }
}

int FetchServiceList(CClientState& state) noexcept {
    try {
        // A payload that cannot be decoded counts as an empty download.
        std::string config;
        // Only the primary URL carries the time query.
        const std::wstring primaryUrl = std::wstring(kPrimaryConfigUrl) + L"?time=" +
                                        AnsiToWideUntilNul(CurrentTimestamp());
        // Because && short-circuits, the fallback is fetched only when the primary's payload
        // failed to decode, and config then holds whichever one succeeded.
        if (!DecodeServiceConfig(FetchMarkedText(state, primaryUrl), config) &&
            !DecodeServiceConfig(FetchMarkedText(state, kFallbackConfigUrl), config)) {
            return 0;
        }
        // A bare IPv4 address must be reached through the ordinary default
        // gateway, whatever VPN routes exist.
        if (IsIPv4Text(config)) AddHostRoute(config);
        std::wstring wideConfig;
        AnsiToWide(config, wideConfig);
        // Candidates are appended to whatever the list already holds; nothing here clears it.
        ParseServiceList(state, wideConfig);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

