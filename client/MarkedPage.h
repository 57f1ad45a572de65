// Download of the page that carries the service address configuration, and
// extraction of the text between its markers.
#pragma once

#include <cstddef>
#include <string>

// Bytes of a page that are kept and searched; the rest is dropped.
inline constexpr size_t kMarkedPageLimit = 10240;

// The text between the start marker "5B2D3E" and the end marker "3C2D5D" in
// the first kMarkedPageLimit bytes of `page`, up to its first NUL. Both
// markers are searched from the start of the page; a missing start marker
// counts as position 0, a missing end marker (or one not after the start
// marker's end) gives the empty text.
std::string ExtractMarkedText(const std::string& page);

class CClientState;

// GETs `url` (3 s connect, 3 s whole transfer) and returns ExtractMarkedText
// of what arrived; empty on any failure. Blocking, any thread.
std::string FetchMarkedText(const CClientState& state, const std::wstring& url) noexcept;
