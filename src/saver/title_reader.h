#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/http_client.h"

namespace varrowen {

// The title of a page's body: the first text of its <title>, cut before "-CSDN博客" when
// asked, emoji turned to text. nullopt when the body is not valid UTF-8 or has no title. The
// page is read only up to that text, so a huge body costs time but no memory beyond itself.
std::optional<std::string> title_from_bytes(std::string_view body, bool cut_suffix);

// The same for the page at `url`; nullopt also when the page cannot be fetched, or the client's
// rule on local addresses refuses it (HttpClient).
std::optional<std::string> read_title(HttpClient& http, const HeaderList& headers,
                                      const std::string& url, MayBeLocal may_be_local,
                                      bool cut_suffix);

}  // namespace varrowen
