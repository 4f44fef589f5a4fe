#include "search/link_collector.h"

#include <nlohmann/json.hpp>

#include "core/task_ended.h"
#include "search/jsonp.h"
#include "search/query.h"
#include "text/decimal.h"
#include "text/utf8.h"
#include "web/charset.h"
#include "web/html_document.h"

namespace {

// Neither service may hold a worker for ever.
constexpr std::chrono::seconds kSearchTimeout{30};

// A search answer that is not what the services promise; ends the task like a failed request.
class SearchFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The site-search page, decoded by the charset its response declares, else by its <meta>,
// else as UTF-8.
std::string decode_page(const HttpResponse& response) {
  std::string charset = charset_from_content_type(response.content_type);
  if (charset.empty()) charset = charset_from_meta(response.body);
  return decode_to_utf8(response.body, charset);
}

void add_site_search_links(const SearchSession& search, const std::string& url,
                           std::vector<std::string>& text_list) {
  const HttpResponse page = search.http.get(url, search.headers, kSearchTimeout);
  for (std::string& link :
       HtmlDocument(decode_page(page)).select("//div[@class='limit_width']/a/@href"))
    text_list.push_back(std::move(link));
}

std::string session_cookie(const SearchSession& search, const std::string& url) {
  std::map<std::string, std::string> cookies;
  search.http.get_with_new_jar(url, {}, kSearchTimeout, cookies);
  const auto found = cookies.find("JSESSIONID");
  if (found == cookies.end()) throw SearchFailed("no JSESSIONID from " + url);
  return found->second;
}

void add_custom_search_links(const SearchSession& search, const std::string& url,
                             std::vector<std::string>& text_list) {
  const HttpResponse answer = search.http.get(url, search.headers, kSearchTimeout);
  if (!is_valid_utf8(answer.body)) throw SearchFailed("custom search answer is not UTF-8");
  const nlohmann::json json = nlohmann::json::parse(unwrap_jsonp(answer.body));
  const nlohmann::json& block_data = json.at("blockData");
  if (!block_data.is_array()) throw SearchFailed("blockData is not a list");
  for (const nlohmann::json& item : block_data) {
    if (!item.is_object()) throw SearchFailed("blockData holds a non-object");
    const nlohmann::json& link = item.at("linkurl");
    // A link that is not a string is kept as its JSON text; reading its title fails later.
    text_list.push_back(link.is_string() ? link.get<std::string>() : link.dump());
  }
}

}  // namespace

std::vector<std::string> collect_links(LogPane& pane, Entries& entries,
                                       const SearchSession& search) {
  pane.clear();
  const std::string keyword = entries.keyword();
  const std::string page_text = entries.page_count();
  if (keyword.empty()) {
    pane.append("您没有输入关键词，请输入关键词。\n");
    throw TaskEnded();
  }
  const std::optional<std::string> pages = parse_decimal_digits(page_text);
  if (!pages) {
    pane.append("您输入的不正确页数，请重新输入。\n");
    throw TaskEnded();
  }

  const SearchSettings& settings = search.services;
  std::vector<std::string> text_list;
  // The addresses are made one page at a time: the page count has no upper limit.
  std::string index = "0";
  for (std::string page = "1"; !decimal_less(*pages, page); page = increment_decimal(page)) {
    const std::string site_url = site_search_url(settings, page, keyword);
    add_site_search_links(search, site_url, text_list);
    if (settings.custom_search_enabled()) {
      const std::string session_id = session_cookie(search, site_url);
      add_custom_search_links(search, custom_search_url(settings, index, keyword, session_id),
                              text_list);
    }
    index = increment_decimal(index);
  }
  return text_list;
}
