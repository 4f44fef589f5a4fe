#include "search/query.h"

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string site_search_url(const SearchSettings& s, const std::string& page,
                            std::string_view keyword) {
  return s.search_origin + "/so/search/s.do?p=" + page + "&q=" + encode_query_value(keyword) +
         "&t=blog";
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
