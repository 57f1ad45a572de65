// libcurl owners; see CurlHandles.h.
#include "client/CurlHandles.h"

bool AppendCurlLine(CUniqueCurlList& list, const char* line) noexcept {
    // On failure curl_slist_append returns null and leaves the old list
    // alone; on success it returns the head (the new node for an empty list).
    curl_slist* head = curl_slist_append(list.get(), line);
    if (head == nullptr) return false;
    if (head != list.get()) {
        list.release();
        list.reset(head);
    }
    return true;
}

bool EnsureCurlReady() noexcept {
    // A function-local static is initialised exactly once, and every other
    // thread waits until that is done.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}
