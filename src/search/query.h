#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace varrowen {

// Percent-encodes every byte that is not unreserved (letters, digits, "-._~"), so that a
// keyword such as "c++ 中文" or "a&b=c#d" arrives as one query value, as typed.
std::string encode_query_value(std::string_view value);

// The site-search result page `page` (1-based, decimal) for the keyword.
std::string site_search_url(const SearchSettings& s, const std::string& page,
                            std::string_view keyword);

// The site search's JSON service for the same result page.
std::string site_search_api_url(const SearchSettings& s, const std::string& page,
                                std::string_view keyword);

// The custom-search request for the zero-based result page `index` (decimal).
std::string custom_search_url(const SearchSettings& s, const std::string& index,
                              std::string_view keyword, std::string_view session_id);

}  // namespace varrowen
