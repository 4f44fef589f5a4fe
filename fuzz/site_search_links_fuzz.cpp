// A site-search page as the link collector reads it: decoded by a declared charset, parsed,
// its result links selected. The first line of the input is the Content-Type header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/utf8.h"
#include "web/charset.h"
#include "web/html_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view content_type = input.substr(0, line_end);
  const std::string_view body =
      line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);
  std::string charset = charset_from_content_type(content_type);
  if (charset.empty()) charset = charset_from_meta(body);
  const std::string page = decode_to_utf8(body, charset);
  FUZZ_CHECK(is_valid_utf8(page));
  for (const std::string& link : HtmlDocument(page).select("//div[@class='limit_width']/a/@href"))
    FUZZ_CHECK(is_valid_utf8(link));
  return 0;
}
