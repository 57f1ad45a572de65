// Configuration page fetch and marker extraction; see MarkedPage.h.
#include "client/MarkedPage.h"

#include "client/ClientState.h"
#include "client/CurlHandles.h"
#include "client/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr char kStartMarker[] = "5B2D3E";
constexpr char kEndMarker[] = "3C2D5D";
constexpr size_t kMarkerLength = 6;

// Fixed-size receive buffer: keeps the first kMarkedPageLimit bytes.
struct CPageBuffer {
    // The buffer is zero-filled to the full limit, so the marker search always scans
    // kMarkedPageLimit bytes and any space that was not received stays NUL.
    std::vector<char> bytes = std::vector<char>(kMarkedPageLimit, '\0');
    size_t used = 0;
};

size_t AppendToPageBuffer(char* data, size_t size, size_t count, void* target) noexcept {
    CPageBuffer& page = *static_cast<CPageBuffer*>(target);
    const size_t total = size * count;
    // Once the buffer is full, kept becomes 0 and later chunks are dropped.
    const size_t kept = std::min(total, page.bytes.size() - page.used);
    std::memcpy(page.bytes.data() + page.used, data, kept);
    page.used += kept;
    // All of it counts as consumed: a long page must not abort the transfer.
    return total;
}

// First position of `marker` in the buffer, or 0 when there is none.
size_t FindMarker(const std::vector<char>& buffer, const char* marker) {
    // The search stops once fewer than six bytes remain after the position, so memcmp never reads
    // past the buffer.
    for (size_t position = 0; position + kMarkerLength <= buffer.size(); ++position) {
        if (std::memcmp(buffer.data() + position, marker, kMarkerLength) == 0) return position;
    }
    return 0;
}

std::string ExtractFromBuffer(const std::vector<char>& buffer) {
    const size_t start = FindMarker(buffer, kStartMarker);
    const size_t end = FindMarker(buffer, kEndMarker);
    // This covers a missing end marker (end 0) and an end marker that does not come after the
    // start marker's text; for example, a start at 10 and an end at 16 gives 16 >= 16 and so empty
    // text.
    if (start + kMarkerLength >= end) return std::string();
    const std::string between(buffer.data() + start + kMarkerLength, end - start - kMarkerLength);
    // The span may hold NULs, from the page itself or from space that was not received; strlen
    // cuts the text at the first one.
    return between.substr(0, std::strlen(between.c_str()));
}

}  // namespace

std::string ExtractMarkedText(const std::string& page) {
    std::vector<char> buffer(kMarkedPageLimit, '\0');
    // At most the limit is copied, and the rest stays NUL, just as with a fetched page that
    // arrived short.
    std::copy_n(page.data(), std::min(page.size(), buffer.size()), buffer.data());
    return ExtractFromBuffer(buffer);
}

std::string FetchMarkedText(const CClientState& state, const std::wstring& url) noexcept {
    try {
        std::string ansiUrl;
        WideToAnsi(url, ansiUrl);
        // Whichever thread comes first sets libcurl up; the others wait.
        if (!EnsureCurlReady()) return std::string();
        CUniqueCurl curl(curl_easy_init());
        if (!curl) return std::string();

        CPageBuffer page;
        const std::string& cookieFile = state.Login().cookieFile;
        CURL* handle = curl.get();
        curl_easy_setopt(handle, CURLOPT_COOKIEJAR, cookieFile.c_str());
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, cookieFile.c_str());
        curl_easy_setopt(handle, CURLOPT_URL, ansiUrl.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &page);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendToPageBuffer);
        // CURLOPT_NOSIGNAL stops libcurl from using signals for its timeouts, which several worker
        // threads running transfers at once require.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 3L);
        // Both limits are 3 s, so one fetch blocks for about 3 s at most; the two fetches in
        // FetchServiceList make up its roughly 6 s.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, 3L);
        curl_easy_perform(handle);  // whatever arrived is searched
        // The easy handle and its connections are released before the buffer, which lives on in
        // page, is searched.
        curl.reset();
        return ExtractFromBuffer(page.bytes);
    } catch (const std::exception&) {
        return std::string();
    }
}

