// Owners for libcurl's easy handle and header list: every transfer releases
// both on every path out of the routine that made them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <curl/curl.h>

#include <memory>

struct CCurlEasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CCurlListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

using CUniqueCurl = std::unique_ptr<CURL, CCurlEasyDeleter>;
using CUniqueCurlList = std::unique_ptr<curl_slist, CCurlListDeleter>;

// Appends one line to `list`. False when libcurl could not allocate; the
// list then stays as it was (still owned by `list`).
bool AppendCurlLine(CUniqueCurlList& list, const char* line) noexcept;
