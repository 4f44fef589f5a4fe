// The title read from a page's bytes: valid UTF-8 out, and the same text as the XPath
// "//title/text()" over the whole tree, which the streaming read stands in for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "saver/title_reader.h"
#include "support/html_document.h"
#include "text/utf8.h"
#include "web/html_title.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> title = title_from_bytes(body, size % 2 == 0);
  if (title) FUZZ_CHECK(is_valid_utf8(*title));
  if (!is_valid_utf8(body)) {
    FUZZ_CHECK(!title);
    return 0;
  }
  const std::vector<std::string> texts = HtmlDocument(body).select("//title/text()");
  const std::optional<std::string> streamed = first_title_text(body);
  FUZZ_CHECK(texts.empty() ? !streamed : streamed == texts.front());
  return 0;
}
