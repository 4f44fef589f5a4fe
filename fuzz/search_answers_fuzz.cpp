// Feeds arbitrary bytes to both search-answer readers as the body of an answer. A reader may
// refuse the body with SearchAnswerError; anything else escaping, a crash, or a link that
// breaks what the readers promise is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_answers.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// The scheme of `link` in lower case, as far as it goes: "https" for "HTTPS://a".
std::string lower_scheme(std::string_view link) {
  std::string scheme(link.substr(0, link.find(':')));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return scheme;
}

// Runs `read` on the body; gives its links, or nothing when it refused the body.
template <typename Read>
std::vector<std::string> read_or_refuse(Read read, std::string_view body, bool& refused) {
  refused = false;
  try {
    return read(body);
  } catch (const SearchAnswerError&) {
    refused = true;
    return {};
  }
}

}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const bool oversized = size > kMaxSearchAnswerBytes;
  bool refused = false;

  for (const std::string& link : read_or_refuse(custom_search_links, body, refused))
    require(is_valid_utf8(link));
  require(!oversized || refused);

  for (const std::string& link : read_or_refuse(site_search_api_links, body, refused)) {
    require(is_valid_utf8(link));
    const std::string scheme = lower_scheme(link);
    require(scheme == "http" || scheme == "https");
    const std::size_t host = scheme.size() + 3;  // after "://"
    require(link.compare(scheme.size(), 3, "://") == 0 && host < link.size() && link[host] != '/');
    for (const char c : link) require(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
  }
  require(!oversized || refused);
  return 0;
}
