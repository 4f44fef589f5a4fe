#pragma once

#include <optional>
#include <string>

#include "web/http_client.h"

// The page's title: the first text of its <title>, cut before "-CSDN博客" when asked, emoji
// turned to text. nullopt when the page cannot be fetched, is not valid UTF-8 or has no title.
std::optional<std::string> read_title(HttpClient& http, const HeaderList& headers,
                                      const std::string& url, bool cut_suffix);
