// Whether a search preview reuses its connections: a 2-page search on one loopback host, each
// result page giving 10 site-search links and 5 custom-search links (30 entries in all), and
// the HTTP requests the server answered against the TCP connections that carried them.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/search_preview.h"
#include "support/search_services.h"

namespace varrowen {

namespace {

constexpr int kResultPages = 2;
constexpr int kSiteLinks = 10;   // a result page
constexpr int kCustomLinks = 5;  // a custom-search answer

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  Setup setup(Search::site_and_custom);
  SearchServices services(setup.server);
  int article = 0;
  auto next_articles = [&](int count) {
    std::vector<std::string> links;
    for (int i = 0; i < count; ++i) {
      ++article;
      links.push_back(
          setup.serve_article("/bench/article/details/" + std::to_string(2000 + article),
                              "预览测试第" + std::to_string(article) + "篇-CSDN博客", 3));
    }
    return links;
  };
  for (int p = 1; p <= kResultPages; ++p) {
    services.site_pages[std::to_string(p)] = SearchServices::result_page(next_articles(kSiteLinks));
    services.custom_json[std::to_string(p - 1)] =
        SearchServices::block_data(next_articles(kCustomLinks));
  }
  setup.entries.key = "连接";
  setup.entries.pages = std::to_string(kResultPages);

  const auto start = Clock::now();
  {
    CommandContext ctx(*setup.app, setup.pane, setup.entries);
    seach(ctx);
  }
  const double seconds = seconds_since(start);

  std::map<std::string, int> by_kind;
  const std::vector<RecordedRequest> requests = setup.server.requests();
  for (const RecordedRequest& r : requests) {
    if (r.path == "/so/search/s.do") {
      // The site-search request and the cookie request go to the same address; only the first
      // carries the program's headers.
      by_kind[r.headers.count("referer") ? "site search" : "session cookie"]++;
    } else if (r.path.find("/api/customsearch/") != std::string::npos) {
      by_kind["custom search"]++;
    } else {
      by_kind["page titles"]++;
    }
  }
  const int entries = count_of(setup.pane.text(), "预览测试第");
  const int connections = setup.server.connections();

  std::printf(
      "connections bench: search preview of %d result pages on %s, %d entries listed in %.3f s\n",
      kResultPages, setup.server.base_url().c_str(), entries, seconds);
  for (const auto& [kind, count] : by_kind)
    std::printf("  %-15s %d requests\n", kind.c_str(), count);
  std::printf("requests: %zu, distinct TCP connections: %d (%s)\n", requests.size(), connections,
              connections < static_cast<int>(requests.size()) ? "fewer connections than requests"
                                                              : "NOT fewer than requests");
  return 0;
}
