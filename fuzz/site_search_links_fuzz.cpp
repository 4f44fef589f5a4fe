// A site-search page as the link collector reads it: decoded by a declared charset, its result
// links taken from a streamed read. The first line of the input is the Content-Type header.
// The streamed read must give what the XPath gives over the whole tree, and a limit must cut
// that list, never change it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "support/html_document.h"
#include "text/utf8.h"
#include "web/charset.h"
#include "web/html_child_attributes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view content_type = input.substr(0, line_end);
  const std::string_view body =
      line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);
  std::string charset = charset_from_content_type(content_type);
  if (charset.empty()) charset = charset_from_meta(body);
  const std::string page = decode_to_utf8(body, charset);
  FUZZ_CHECK(is_valid_utf8(page));

  const std::vector<std::string> whole =
      HtmlDocument(page).select("//div[@class='limit_width']/a/@href");
  constexpr ChildAttributeQuery kResultLinks{"div", "limit_width", "a", "href"};
  const SelectedValues streamed = select_child_attributes(page, kResultLinks, whole.size() + 1);
  FUZZ_CHECK(streamed.values == whole);
  FUZZ_CHECK(!streamed.cut);
  for (const std::string& link : streamed.values) FUZZ_CHECK(is_valid_utf8(link));

  const std::size_t limit = size % 4;
  const SelectedValues cut = select_child_attributes(page, kResultLinks, limit);
  FUZZ_CHECK(cut.cut == (whole.size() > limit));
  FUZZ_CHECK(std::vector<std::string>(
                 whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.values.size())) ==
             cut.values);
  FUZZ_CHECK(cut.values.size() == std::min(limit, whole.size()));
  return 0;
}
