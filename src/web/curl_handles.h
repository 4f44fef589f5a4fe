/*
 * Ties each kind of libcurl handle to the call that releases it, through stateless deleters for
 * std::unique_ptr, which skips the deleter when the pointer is null.
 */
#pragma once

#include <curl/curl.h>

#include <memory>

namespace varrowen {

// Owners for libcurl's handles, so that no path leaks one.
struct CurlEasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
// libcurl refuses to free a share that an easy handle still uses, so those handles must go first.
struct CurlShareFree {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
// Frees every node from this one on, so own the list's head only.
struct CurlSlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringFree {
  void operator()(char* s) const { curl_free(s); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareFree>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlString = std::unique_ptr<char, CurlStringFree>;

}  // namespace varrowen
