#include "search/jsonp.h"

#include <vector>

namespace varrowen {

namespace {

// Every occurrence of `pattern` in `text`, leftmost first and without overlaps (a search
// goes on after the end of each match), the way a "replace all" finds them. Knuth-Morris-Pratt,
// so the time is linear in the two lengths whatever they hold: a plain search restarting at
// every position is quadratic on a long name that almost matches everywhere.
template <typename OnMatch>
void for_each_match(std::string_view text, std::string_view pattern, OnMatch on_match) {
  // failure[i]: the length of the longest proper border of pattern[0..i].
  std::vector<size_t> failure(pattern.size(), 0);
  for (size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = failure[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    failure[i] = k;
  }
  size_t matched = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    while (matched > 0 && text[i] != pattern[matched]) matched = failure[matched - 1];
    if (text[i] == pattern[matched]) ++matched;
    if (matched == pattern.size()) {
      on_match(i + 1 - pattern.size());
      matched = 0;  // no overlaps: the next match starts after this one
    }
  }
}

}  // namespace

std::string unwrap_jsonp(std::string_view text) {
  const std::string_view callback = text.substr(0, text.find('('));
  std::string rest;
  if (callback.empty()) {
    rest = text;
  } else {
    rest.reserve(text.size());
    size_t kept_from = 0;
    for_each_match(text, callback, [&](size_t hit) {
      rest.append(text.substr(kept_from, hit - kept_from));
      kept_from = hit + callback.size();
    });
    rest.append(text.substr(kept_from));
  }
  const size_t first = rest.find_first_not_of('(');
  if (first == std::string::npos) return {};
  size_t last = rest.find_last_not_of('(');
  std::string_view inner = std::string_view(rest).substr(first, last - first + 1);
  const size_t first_kept = inner.find_first_not_of(')');
  if (first_kept == std::string_view::npos) return {};
  last = inner.find_last_not_of(')');
  return std::string(inner.substr(first_kept, last - first_kept + 1));
}

}  // namespace varrowen
