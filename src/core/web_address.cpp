#include "core/web_address.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "core/ascii.h"

namespace varrowen {

namespace {

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string_view after_scheme(std::string_view text) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
    if (starts_with_no_case(text, scheme)) return text.substr(scheme.size());
  return {};
}

}  // namespace

bool is_web_address(std::string_view text) {
  const std::string_view rest = after_scheme(text);
  if (rest.empty() || rest.front() == '/') return false;  // no scheme, or no host
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return false;
  }
  // libcurl's own parser, which needs no network and no global set-up, has the last word: the
  // same call decides whether a request can be made at all.
  const std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
  return parsed &&
         curl_url_set(parsed.get(), CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
}

}  // namespace varrowen
