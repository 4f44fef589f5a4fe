#include "saver/title_reader.h"

#include <algorithm>

#include "text/emoji.h"
#include "text/utf8.h"
#include "web/html_title.h"

namespace varrowen {

namespace {
constexpr std::chrono::seconds kPageTimeout{60};
constexpr std::string_view kBlogSuffix = "-CSDN博客";
}  // namespace

std::optional<std::string> title_from_bytes(std::string_view body, bool cut_suffix) {
  // Checked whole, though the title may come early: an invalid byte anywhere fails the read.
  if (!is_valid_utf8(body)) return std::nullopt;
  std::optional<std::string> title = first_title_text(body);
  if (!title) return std::nullopt;
  // Without the suffix find gives npos, the largest size, and min keeps the whole title;
  // "Foo-CSDN博客" is cut at 3 to "Foo". A title that starts with the suffix becomes empty, not
  // nullopt.
  if (cut_suffix) title->resize(std::min(title->size(), title->find(kBlogSuffix)));
  return emoji_to_text(*title);
}

std::optional<std::string> read_title(HttpClient& http, const HeaderList& headers,
                                      const std::string& url, MayBeLocal may_be_local,
                                      bool cut_suffix) {
  HttpResponse response;
  try {
    response = http.get(url, may_be_local, headers, kPageTimeout);
  } catch (const HttpError&) {
    return std::nullopt;
  }
  return title_from_bytes(response.body, cut_suffix);
}

}  // namespace varrowen
