#include "search/jsonp.h"

std::string unwrap_jsonp(std::string_view text) {
  const std::string_view callback = text.substr(0, text.find('('));
  std::string rest;
  if (callback.empty()) {
    rest = text;
  } else {
    for (size_t pos = 0;;) {
      const size_t hit = text.find(callback, pos);
      rest.append(text.substr(pos, hit == std::string_view::npos ? hit : hit - pos));
      if (hit == std::string_view::npos) break;
      pos = hit + callback.size();
    }
  }
  const auto strip = [&rest](char c) {
    const size_t first = rest.find_first_not_of(c);
    if (first == std::string::npos) {
      rest.clear();
      return;
    }
    rest = rest.substr(first, rest.find_last_not_of(c) - first + 1);
  };
  strip('(');
  strip(')');
  return rest;
}
