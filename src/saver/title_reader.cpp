#include "saver/title_reader.h"

#include "text/emoji.h"
#include "text/utf8.h"
#include "web/html_document.h"

namespace {
constexpr std::chrono::seconds kPageTimeout{60};
constexpr std::string_view kBlogSuffix = "-CSDN博客";
}  // namespace

std::optional<std::string> read_title(HttpClient& http, const HeaderList& headers,
                                      const std::string& url, bool cut_suffix) {
  HttpResponse response;
  try {
    response = http.get(url, headers, kPageTimeout);
  } catch (const HttpError&) {
    return std::nullopt;
  }
  // libxml2 would copy invalid bytes into the tree; such a page has no readable title.
  if (!is_valid_utf8(response.body)) return std::nullopt;
  const std::vector<std::string> texts = HtmlDocument(response.body).select("//title/text()");
  if (texts.empty()) return std::nullopt;
  std::string title = texts.front();
  if (cut_suffix) title = title.substr(0, title.find(kBlogSuffix));
  return emoji_to_text(title);
}
