#include <gtest/gtest.h>

#include <optional>

#include "search/link_collector.h"
#include "support/search_fixture.h"

namespace varrowen {

namespace {

using Links = std::vector<std::string>;

constexpr const char* kApiPath = "/api/v3/search";

class SiteSearchFallback : public SearchFixture {
 protected:
  void start_in_mode(SiteSearchApi mode) {
    Settings settings = search_settings();
    settings.search.site_search_api = mode;
    start_with(settings);
  }
  Links collect() {
    CommandContext ctx(*app, pane, entries);
    return addresses_of(collect_links(ctx.pane, ctx.entries, ctx.search()));
  }
  Links urls(const Links& paths) const {
    Links out;
    for (const std::string& path : paths) out.push_back(url(path));
    return out;
  }
  std::vector<std::string> request_paths() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : server.requests()) paths.push_back(r.path);
    return paths;
  }
};

FixtureReply json_reply(const std::string& body, int status = 200) {
  FixtureReply reply;
  reply.status = status;
  reply.content_type = "application/json";
  reply.body = body;
  return reply;
}

// Every mode and every way the service can fail, on one result page whose custom search
// adds one more link: the service's links come between the two, a failure costs only its
// own links and one line on standard error, and the pane stays empty.
TEST_F(SiteSearchFallback, AddsTheServiceLinksOrGoesOnWithoutThem) {
  const std::string custom_path =
      std::string(SearchServices::kCustomSearchPrefix) + "/api/customsearch/apisearch";
  // Every entry is valid by itself; the answer is refused only because 20,000 of them together
  // pass the size bound.
  const std::string wide =
      SearchServices::result_vos(Links(20'000, url("/a-long-enough-address/article/details/1")));
  // The link is 65,625 lists deep, far beyond the 64 levels the reader accepts.
  const std::string deep =
      "{\"result_vos\":[{\"url\":" + std::string(65'625, '[') + std::string(65'625, ']') + "}]}";
  struct Case {
    const char* name;
    SiteSearchApi mode;
    Links html;          // paths the result page's HTML lists
    FixtureReply reply;  // the service's reply
    Links expected;      // paths gathered before the custom link
    bool asks_service;
    const char* error;  // in the line on standard error; "" for no line
  };
  FixtureReply unreachable = json_reply("", 302);
  unreachable.headers.push_back({"Location", "https://127.0.0.1:1/"});
  // In automatic mode the API is asked only when the HTML gave no links. In mode on, links the
  // HTML already gave are left out: /a and /b plus /b, /c, /a gives /a, /b, /c. A repeat within
  // the API's own answer stays, as with /x, /y, /x. The 404 case carries a readable body with a
  // link, to show that the status alone is enough to reject it.
  const Case cases[] = {
      {"auto, HTML lists results",
       SiteSearchApi::automatic,
       {"/a", "/b"},
       SearchServices::api_reply(urls({"/x"})),
       {"/a", "/b"},
       false,
       ""},
      {"auto, no HTML results",
       SiteSearchApi::automatic,
       {},
       SearchServices::api_reply(urls({"/x", "/y", "/x"})),
       {"/x", "/y", "/x"},
       true,
       ""},
      {"on, overlapping the HTML",
       SiteSearchApi::on,
       {"/a", "/b"},
       SearchServices::api_reply(urls({"/b", "/c", "/a"})),
       {"/a", "/b", "/c"},
       true,
       ""},
      {"off", SiteSearchApi::off, {}, SearchServices::api_reply(urls({"/x"})), {}, false, ""},
      {"404",
       SiteSearchApi::automatic,
       {},
       json_reply(SearchServices::result_vos(urls({"/x"})), 404),
       {},
       true,
       "status 404"},
      {"500", SiteSearchApi::automatic, {}, json_reply("{}", 500), {}, true, "status 500"},
      {"not JSON",
       SiteSearchApi::automatic,
       {},
       json_reply("<html>请登录</html>"),
       {},
       true,
       "not JSON"},
      {"result_vos not a list",
       SiteSearchApi::automatic,
       {},
       json_reply("{\"result_vos\":{\"url\":\"" + url("/x") + "\"}}"),
       {},
       true,
       "result_vos is not a list"},
      {"non-string and relative urls",
       SiteSearchApi::automatic,
       {},
       json_reply("{\"result_vos\":[{\"url\":42},{\"url\":\"/rel\"},{\"url\":\"" + url("/x") +
                  "\"}]}"),
       {"/x"},
       true,
       ""},
      {"oversized", SiteSearchApi::automatic, {}, json_reply(wide), {}, true, "larger than"},
      {"deeply nested", SiteSearchApi::automatic, {}, json_reply(deep), {}, true, "nested deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_in_mode(c.mode);
    // All three answers belong to the first page; the custom search counts from 0, the other two
    // from 1.
    services.site_pages["1"] = SearchServices::result_page(urls(c.html));
    services.api_replies["1"] = c.reply;
    services.custom_json["0"] = SearchServices::block_data({url("/custom")});
    // The keyword is distinctive so that the check of standard error below can look for it both as
    // typed and percent-encoded.
    type("c++ 秘密", "1");
    // The server keeps its request list across restarts, so this count marks where the current
    // case begins.
    const size_t requests_before = server.requests().size();

    testing::internal::CaptureStderr();
    const Links links = collect();
    const std::string err = testing::internal::GetCapturedStderr();

    Links expected = urls(c.expected);
    expected.push_back(url("/custom"));
    EXPECT_EQ(links, expected);
    EXPECT_EQ(pane.text(), "");

    // The service is asked right after the HTML page and before the cookie request.
    std::vector<std::string> order = request_paths();
    // Drops the requests of earlier cases, leaving those of this run alone.
    order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(requests_before));
    std::vector<std::string> expected_order = {"/so/search/s.do", "/so/search/s.do", custom_path};
    // Inserting at position 1 puts the API between the two requests with the same path, the result
    // page and the cookie request.
    if (c.asks_service) expected_order.insert(expected_order.begin() + 1, kApiPath);
    EXPECT_EQ(order, expected_order);

    if (*c.error == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_NE(err.find("result page 1"), std::string::npos) << err;
      // Exactly one newline, and at the end, means the failure was logged as a single complete
      // line.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_TRUE(err.ends_with("\n")) << err;
      // Neither the keyword nor the access token goes to the log.
      for (const char* secret : {"秘密", "%E7%A7%98", SearchServices::kToken, kApiPath})
        EXPECT_EQ(err.find(secret), std::string::npos) << secret;
    }
  }
}

// Pages 1 and 3 have no HTML results and page 2 has one, so in automatic mode the API is asked
// twice in a search of three pages, and its links land where their page belongs in the order.
TEST_F(SiteSearchFallback, AsksForEachPageWithTheSearchRequestsHeaders) {
  services.site_pages["2"] = SearchServices::result_page({url("/html")});
  services.api_replies["1"] = SearchServices::api_reply({url("/api1")});
  services.api_replies["3"] = SearchServices::api_reply({url("/api3")});
  Settings settings = search_settings();
  // Turns off the custom search and, with it, the cookie requests, so the site requests are the
  // result pages alone.
  settings.search.custom_search_token.clear();
  start_with(settings);
  type("c++ 中文&x=1#y", "3");

  EXPECT_EQ(collect(), urls({"/api1", "/html", "/api3"}));
  const auto asked = requests_to(kApiPath);
  ASSERT_EQ(asked.size(), 2u);
  const auto site = requests_to("/so/search/s.do");
  for (size_t i = 0; i < asked.size(); ++i) {
    // Maps the two API requests to their pages: index 0 is page 1 and index 1 is page 3, as page 2
    // was never asked for.
    const std::string page = i == 0 ? "1" : "3";
    EXPECT_EQ(asked[i].raw_query, "q=c%2B%2B%20%E4%B8%AD%E6%96%87%26x%3D1%23y&t=blog&p=" + page);
    // The first result page request serves as the reference, so the API must present the same
    // browser as the HTML search.
    EXPECT_EQ(asked[i].headers.at("user-agent"), site[0].headers.at("user-agent"));
    EXPECT_EQ(asked[i].headers.at("referer"), server.base_url() + "/so/search/s.do?q=&t=blog&p=");
  }
}

// Automatic is the value when the key is absent, unknown or in another section. A repeated key
// takes its last value, so off followed by auto gives automatic. Spaces around the equals sign are
// optional, and Windows line ends are accepted.
TEST(SiteSearchApiSetting, ReadFromTheSearchSection) {
  struct Case {
    const char* name;
    const char* ini;
    SiteSearchApi expected;
  };
  for (const Case& c : {
           Case{"absent", "[search]\nblog_domain = blog.csdn.net\n", SiteSearchApi::automatic},
           Case{"on", "[search]\nsite_search_api = on\n", SiteSearchApi::on},
           Case{"off", "[search]\r\nsite_search_api=off\r\n", SiteSearchApi::off},
           Case{"auto after off", "[search]\nsite_search_api = off\nsite_search_api = auto\n",
                SiteSearchApi::automatic},
           Case{"another section", "[network]\nsite_search_api = off\n", SiteSearchApi::automatic},
           Case{"unknown value", "[search]\nsite_search_api = yes\n", SiteSearchApi::automatic},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_settings(c.ini).search.site_search_api, c.expected);
  }
}

}  // namespace

}  // namespace varrowen
