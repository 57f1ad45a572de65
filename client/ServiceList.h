// The service address list: download of the enciphered configuration,
// its decoding, and the candidate address list it fills.
#pragma once

#include <optional>
#include <string>

class CClientState;

// Hex digit pairs -> bytes, first digit the high nibble; "A"-"F" and
// "a"-"f" alike. No result for an odd number of digits. Other characters
// are not rejected: they give whatever the digit rule makes of them.
std::optional<std::string> HexDecode(const std::string& text);

// Deciphers the configuration X (base64 of Body | M | T) with key K; no
// result when X decodes to fewer than 26 bytes.
std::optional<std::string> ConfigDecode(const std::string& x, const std::string& key);

// HexDecode then ConfigDecode with the configuration key; false (and
// `config` untouched) when the payload is empty or cannot be decoded.
bool DecodeServiceConfig(const std::string& payload, std::string& config);

// Splits `text` at every "|" and appends the pieces, empty ones included,
// to the state's candidate list. Returns 1.
int ParseServiceList(CClientState& state, const std::wstring& text);

// Fetches the configuration from the primary host (with "?time=<now>"),
// then from the fallback host (no query) when the primary gave nothing
// decodable; repairs the host route for a single IPv4 address; appends the
// candidates. 1 when a configuration was obtained, 0 when neither host gave
// one. Blocking (up to about 6 s); the list worker's thread.
int FetchServiceList(CClientState& state) noexcept;
