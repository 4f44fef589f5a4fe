#include "search/link_collector.h"

#include <iostream>
#include <unordered_set>

#include "core/task_ended.h"
#include "core/verbosity.h"
#include "search/query.h"
#include "search/search_answers.h"
#include "text/decimal.h"
#include "text/utf8.h"
#include "web/charset.h"
#include "web/html_child_attributes.h"

namespace varrowen {

namespace {

// Neither service may hold a worker for ever.
constexpr std::chrono::seconds kSearchTimeout{30};

// What each answer can be. A real result page is some 200 KB and lists about 30 results; a
// few MiB leave it room to grow and keep a small compressed answer from becoming a huge one.
constexpr BodyLimit kResultPageLimit{4 * 1024 * 1024, "result page"};
constexpr BodyLimit kCustomSearchLimit{kMaxSearchAnswerBytes, "custom-search answer"};
constexpr BodyLimit kSiteSearchApiLimit{kMaxSearchAnswerBytes, "answer"};

// The links taken from one answer: thirty times what a real one lists. More would make a batch
// of days out of one hostile answer.
constexpr std::size_t kMaxLinksPerAnswer = 1000;

// The result links of the site search's page: "//div[@class='limit_width']/a/@href".
constexpr ChildAttributeQuery kResultLinks{"div", "limit_width", "a", "href"};

// Adds at most kMaxLinksPerAnswer of `links`; the rest are dropped with one line on standard
// error. The line leaves the address out: it carries the keyword.
void add_capped(std::vector<std::string>&& links, bool more, const std::string& source,
                const HttpResponse& answer, std::vector<FoundPage>& text_list) {
  if (links.size() > kMaxLinksPerAnswer) {
    links.resize(kMaxLinksPerAnswer);
    more = true;
  }
  if (more)
    std::cerr << source + ": more than " + std::to_string(kMaxLinksPerAnswer) +
                     " links; the rest are dropped\n";
  for (std::string& link : links) text_list.push_back({std::move(link), answer.gives_local});
}

// The site-search page, decoded by the charset its response declares, else by its <meta>,
// else as UTF-8.
std::string decode_page(const HttpResponse& response) {
  std::string charset = charset_from_content_type(response.content_type);
  if (charset.empty()) charset = charset_from_meta(response.body);
  return decode_to_utf8(response.body, charset);
}

void add_site_search_links(const SearchSession& search, const std::string& url,
                           const std::string& page_number, std::vector<FoundPage>& text_list) {
  // The services' addresses are the user's own settings, which may name a local one.
  const HttpResponse page =
      search.http.get(url, MayBeLocal::yes, search.headers, kSearchTimeout, kResultPageLimit);
  SelectedValues links =
      select_child_attributes(decode_page(page), kResultLinks, kMaxLinksPerAnswer);
  add_capped(std::move(links.values), links.cut, "site search, result page " + page_number, page,
             text_list);
}

std::string session_cookie(const SearchSession& search, const std::string& url) {
  std::map<std::string, std::string> cookies;
  search.http.get_with_new_jar(url, MayBeLocal::yes, {}, kSearchTimeout, cookies, kResultPageLimit);
  const auto found = cookies.find("JSESSIONID");
  if (found == cookies.end()) throw SearchAnswerError("the site search gave no JSESSIONID");
  return found->second;
}

// A fallback for a site that renders its results by script: whatever goes wrong here costs
// this page's links from the service and one line on standard error, nothing more. The line
// leaves the address out: it carries the keyword.
void add_site_search_api_links(const SearchSession& search, const std::string& page,
                               std::string_view keyword, std::size_t page_links_from,
                               std::vector<FoundPage>& text_list) {
  std::vector<std::string> links;
  HttpResponse answer;
  try {
    answer = search.http.get(site_search_api_url(search.services, page, keyword), MayBeLocal::yes,
                             search.headers, kSearchTimeout, kSiteSearchApiLimit);
    if (answer.status < 200 || answer.status > 299)
      throw SearchAnswerError("answered status " + std::to_string(answer.status));
    links = site_search_api_links(answer.body);
  } catch (const std::runtime_error& e) {
    std::cerr << "site search service, result page " + page + ": " + e.what() +
                     "; no links taken from it\n";
    return;
  }
  // What the HTML of this result page already listed is not listed twice.
  std::unordered_set<std::string> on_page;
  for (std::size_t i = page_links_from; i < text_list.size(); ++i) on_page.insert(text_list[i].url);
  std::erase_if(links, [&](const std::string& link) { return on_page.contains(link); });
  add_capped(std::move(links), false, "site search service, result page " + page, answer,
             text_list);
}

void add_custom_search_links(const SearchSession& search, const std::string& url,
                             const std::string& page, std::vector<FoundPage>& text_list) {
  const HttpResponse answer =
      search.http.get(url, MayBeLocal::yes, search.headers, kSearchTimeout, kCustomSearchLimit);
  add_capped(custom_search_links(answer.body), false, "custom search, result page " + page, answer,
             text_list);
}

// Result page `page`, whose zero-based index is `index`: its site-search links, the JSON
// service's (by default only when the HTML listed none), then its custom-search links.
void add_result_page_links(const SearchSession& search, const std::string& page,
                           const std::string& index, const std::string& keyword,
                           std::vector<FoundPage>& text_list) {
  const SearchSettings& settings = search.services;
  const std::string site_url = site_search_url(settings, page, keyword);
  const std::size_t page_links_from = text_list.size();
  add_site_search_links(search, site_url, page, text_list);
  if (settings.site_search_api == SiteSearchApi::on ||
      (settings.site_search_api == SiteSearchApi::automatic && text_list.size() == page_links_from))
    add_site_search_api_links(search, page, keyword, page_links_from, text_list);
  if (settings.custom_search_enabled()) {
    const std::string session_id = session_cookie(search, site_url);
    add_custom_search_links(search, custom_search_url(settings, index, keyword, session_id), page,
                            text_list);
  }
}

// Under -v: the collection ends before the page count, at `page`, which listed nothing. The
// line leaves the keyword out.
void say_stop(const std::string& page, const std::string& pages) {
  if (verbosity() != Verbosity::verbose) return;
  const std::string next = increment_decimal(page);
  const std::string rest =
      next == pages ? "page " + next + " is" : "pages " + next + " to " + pages + " are";
  const std::string line =
      "search: result page " + page + " lists nothing; " + rest + " not asked for\n";
  std::cerr << line;
}

}  // namespace

std::vector<FoundPage> collect_links(LogPane& pane, Entries& entries, const SearchSession& search) {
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

  std::vector<FoundPage> text_list;
  // The addresses are made one page at a time: the page count has no upper limit.
  std::string index = "0";
  for (std::string page = "1"; !decimal_less(*pages, page); page = increment_decimal(page)) {
    const std::size_t page_links_from = text_list.size();
    add_result_page_links(search, page, index, keyword, text_list);
    // The services list their results from page 1 on: past a page on which none lists
    // anything, none lists more, and asking on would cost four requests a page to the count.
    if (text_list.size() == page_links_from && decimal_less(page, *pages)) {
      say_stop(page, *pages);
      break;
    }
    index = increment_decimal(index);
  }
  return text_list;
}

}  // namespace varrowen
