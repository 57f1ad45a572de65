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

struct CCurlMultiDeleter {
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};

using CUniqueCurl = std::unique_ptr<CURL, CCurlEasyDeleter>;
using CUniqueCurlMulti = std::unique_ptr<CURLM, CCurlMultiDeleter>;
using CUniqueCurlList = std::unique_ptr<curl_slist, CCurlListDeleter>;

// Appends one line to `list`. False when libcurl could not allocate; the
// list then stays as it was (still owned by `list`).
bool AppendCurlLine(CUniqueCurlList& list, const char* line) noexcept;

// libcurl's global set-up (curl_global_init), done by the first caller only;
// later calls, from any thread, wait for it to be done and return its
// outcome. Every thread calls it before its first other libcurl call:
// curl_global_init is not thread-safe, and its implicit form inside
// curl_easy_init is not either. It loads the network and security DLLs
// (Winsock's start-up, SSPI), so the windowed programs leave it to their
// service workers instead of paying for it before their window shows.
bool EnsureCurlReady() noexcept;
