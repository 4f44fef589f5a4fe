#include "web/web_address.h"

#include <string>

#include "core/ascii.h"
#include "web/curl_handles.h"

namespace {

// Empty both when neither scheme matches and when nothing follows the scheme; the caller refuses
// the two alike.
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
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below; as
    // unsigned they pass it.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return false;
  }
  CurlUrl parsed(curl_url());
  return parsed &&
         curl_url_set(parsed.get(), CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
}
