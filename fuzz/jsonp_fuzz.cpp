// JSONP unwrapping against the plain reading of its rule (remove every occurrence of the name,
// searching on after each one; strip "(" then ")" from both ends).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "search/jsonp.h"

namespace varrowen {

namespace {

std::string strip(std::string text, char c) {
  const size_t first = text.find_first_not_of(c);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(c) - first + 1);
}

std::string reference_unwrap(std::string_view text) {
  const std::string_view name = text.substr(0, text.find('('));
  std::string rest;
  if (name.empty()) {
    rest = text;
  } else {
    size_t pos = 0;
    for (size_t hit = text.find(name); hit != std::string_view::npos; hit = text.find(name, pos)) {
      rest.append(text.substr(pos, hit - pos));
      pos = hit + name.size();
    }
    rest.append(text.substr(pos));
  }
  return strip(strip(rest, '('), ')');
}

}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string unwrapped = unwrap_jsonp(text);
  FUZZ_CHECK(unwrapped.size() <= text.size());
  FUZZ_CHECK(unwrapped.empty() || (unwrapped.front() != ')' && unwrapped.back() != ')'));
  FUZZ_CHECK(unwrapped == reference_unwrap(text));
  return 0;
}
