#pragma once
// Owners for libcurl handles: one easy handle, one header list. libcurl's global set-up runs
// once per process before the first handle.

#include <curl/curl.h>

#include <memory>

namespace quarlin::desktop {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// A new easy handle, or an empty owner when libcurl cannot be set up.
CurlEasy NewCurlEasy();
// Appends one line to the list; false (list unchanged) when libcurl has no memory.
bool AppendCurlList(CurlList& list, const char* line);

}  // namespace quarlin::desktop
