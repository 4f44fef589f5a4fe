#include "search/query.h"

#include <limits>
#include <stdexcept>

#include "web/curl_handles.h"

namespace varrowen {

std::string encode_query_value(std::string_view value) {
  // libcurl measures a length of 0 with strlen, past the end of a view.
  if (value.empty()) return {};
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("a query value too long to encode");
  // The handle is ignored since libcurl 7.82.
  const CurlString escaped(curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
  // libcurl refuses input over 8 MB, and fails when out of memory.
  if (!escaped) throw std::runtime_error("a query value could not be encoded");
  return escaped.get();
}

std::string site_search_url(const SearchSettings& s, const std::string& page,
                            std::string_view keyword) {
  return s.search_origin + "/so/search/s.do?p=" + page + "&q=" + encode_query_value(keyword) +
         "&t=blog";
}

std::string site_search_api_url(const SearchSettings& s, const std::string& page,
                                std::string_view keyword) {
  return s.search_origin + "/api/v3/search?q=" + encode_query_value(keyword) + "&t=blog&p=" + page;
}

std::string custom_search_url(const SearchSettings& s, const std::string& index,
                              std::string_view keyword, std::string_view session_id) {
  return s.custom_search_base +
         "/api/customsearch/apisearch?s=" + encode_query_value(s.custom_search_id) +
         "&q=" + encode_query_value(keyword) +
         "&nojc=1&ct=2&cc=" + encode_query_value(s.blog_domain) + "&p=" + index +
         "&tk=" + encode_query_value(s.custom_search_token) + "&v=2.0&callback=flyjsonp_" +
         encode_query_value(session_id);
}

}  // namespace varrowen
