#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varrowen {

// The two JSON answers of the search services, read into blog page addresses. Both readers
// take the body as it arrived and are bounded before anything is built from it: an answer
// larger than kMaxSearchAnswerBytes or nested deeper than kMaxSearchAnswerDepth is refused
// like any other malformed answer.

// Real answers hold a few dozen results: tens of KiB. 1 MiB leaves them ten times that and
// more, and keeps the tree parsed from the worst answer of that size (a long list of empty
// objects, ~40 bytes of tree per byte of text) near 40 MiB.
inline constexpr std::size_t kMaxSearchAnswerBytes = 1024 * 1024;
inline constexpr int kMaxSearchAnswerDepth = 64;

// An answer that is not what the service promises.
class SearchAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The custom search's JSONP answer: UTF-8, unwrapped, a JSON object whose "blockData" lists
// objects, each with a "linkurl". A link that is not a string is kept as its JSON text (its
// title cannot be read later). Throws SearchAnswerError.
std::vector<std::string> custom_search_links(std::string_view answer);

// The site search's JSON service answer: UTF-8 JSON, an object whose "result_vos" is a list.
// Every "url" of its entries that is a string holding an absolute http(s) address is taken,
// in order; other entries are skipped. Throws SearchAnswerError when the answer as a whole is
// of another shape.
std::vector<std::string> site_search_api_links(std::string_view answer);

}  // namespace varrowen
