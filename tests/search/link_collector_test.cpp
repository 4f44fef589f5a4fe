#include <gtest/gtest.h>

#include "search/link_collector.h"
#include "support/gzip_bomb.h"
#include "support/search_fixture.h"

#include "core/task_ended.h"
#include "core/verbosity.h"

namespace varrowen {

namespace {

using Links = std::vector<std::string>;

class LinkCollector : public SearchFixture {
 protected:
  Links collect() {
    pane.append("earlier text\n");
    CommandContext ctx(*app, pane, entries);
    return addresses_of(collect_links(ctx.pane, ctx.entries, ctx.search()));
  }
  // Runs the collector expecting a failure that is not an input error: an exception other
  // than TaskEnded, which the worker reports. Gives what the pane then shows.
  std::string collect_and_fail() {
    pane.append("earlier text\n");
    CommandContext ctx(*app, pane, entries);
    try {
      collect_links(ctx.pane, ctx.entries, ctx.search());
      ADD_FAILURE() << "the collection went through";
    } catch (const TaskEnded&) {
      ADD_FAILURE() << "ended as an input error";
    } catch (const std::exception& e) {
      EXPECT_STRNE(e.what(), "");
      failure = e.what();
    }
    return pane.text();
  }
  std::string failure;  // the cause of the last collect_and_fail
};

// A result link as the site lists it, 88 bytes.
const std::string kResultLink =
    "<div class=\"limit_width\"><a href=\"https://blog.csdn.net/u/article/details/1\">x</a></div>";

// `repeat` result links in a gzip answer, as a hostile site would send them.
FixtureReply gzip_result_page(long repeat) {
  // The body is compressed and labelled as gzip, so a client that decodes it faces the inflated
  // size: 740,000 links of 88 bytes are 65,120,000 bytes, about 62 MiB, while few bytes travel.
  FixtureReply reply;
  reply.body = gzip_of_repeated(kResultLink, repeat);
  reply.headers.emplace_back("Content-Encoding", "gzip");
  return reply;
}

// Bad input has to end as TaskEnded, with the message in the pane and before the server is asked
// for anything. Page counts with spaces, signs, a decimal point or a Chinese numeral are refused,
// not trimmed or converted.
TEST_F(LinkCollector, InputErrorsEndTheTaskWithTheirMessage) {
  struct Case {
    const char* keyword;
    const char* pages;
    const char* message;
  };
  const char* kNoKeyword = "您没有输入关键词，请输入关键词。\n";
  const char* kBadPages = "您输入的不正确页数，请重新输入。\n";
  for (const Case& c : {
           Case{"", "x", kNoKeyword},  // the keyword is tested first
           Case{"", "1", kNoKeyword},
           Case{"k", "", kBadPages},
           Case{"k", " 1", kBadPages},
           Case{"k", "1 ", kBadPages},
           Case{"k", "-1", kBadPages},
           Case{"k", "+1", kBadPages},
           Case{"k", "1.0", kBadPages},
           Case{"k", "x", kBadPages},
           Case{"k", "一", kBadPages},
       }) {
    type(c.keyword, c.pages);
    // Removes the previous case's message, since the pane is compared with exactly one message.
    pane.clear();
    CommandContext ctx(*app, pane, entries);
    EXPECT_THROW(collect_links(ctx.pane, ctx.entries, ctx.search()), TaskEnded)
        << c.keyword << "|" << c.pages;
    EXPECT_EQ(pane.text(), c.message) << c.keyword << "|" << c.pages;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LinkCollector, PageCountsInAnyDecimalDigits) {
  for (const char* pages : {"0", "000", "０"}) {
    type("k", pages);
    EXPECT_EQ(collect(), Links{}) << pages;
  }
  EXPECT_TRUE(server.requests().empty());

  // A keyword of spaces is not empty; full-width digits count. Page 1 lists a result, so
  // that page 2 is asked for.
  services.site_pages["1"] = SearchServices::result_page({url("/a")});
  type(" ", "００２");
  collect();
  EXPECT_EQ(requests_to("/so/search/s.do").size(), 4u);  // per page: results, then the cookie
}

// Within a page the site links come before the custom links, and page 1 is finished before page 2
// starts. The address /a is found by both services and stays twice, and a relative href is kept as
// written. Site pages count from 1 but custom pages from 0, so custom_json["0"] belongs with
// site_pages["1"].
TEST_F(LinkCollector, GathersBothServicesPageByPageInOrder) {
  services.site_pages["1"] = SearchServices::result_page({url("/a"), url("/b")});
  services.site_pages["2"] = SearchServices::result_page({url("/c"), "/relative"});
  services.custom_json["0"] = SearchServices::block_data({url("/d"), url("/a")});
  services.custom_json["1"] = SearchServices::block_data({url("/e")});
  // The keyword holds characters with a meaning in a URL, such as plus, ampersand, equals and
  // hash, which would split or cut the query if sent unencoded.
  type("c++ 中文&x=1#y", "2");

  EXPECT_EQ(collect(),
            (Links{url("/a"), url("/b"), url("/d"), url("/a"), url("/c"), "/relative", url("/e")}));
  EXPECT_EQ(pane.text(), "");  // cleared, nothing added

  const std::string keyword = "c%2B%2B%20%E4%B8%AD%E6%96%87%26x%3D1%23y";
  const auto site = requests_to("/so/search/s.do");
  ASSERT_EQ(site.size(), 4u);  // per page: the result page, then the cookie request
  const std::string user_agent =
      "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/63.0.3239.132 Safari/537.36";
  // The referer leaves q and p empty, so one value serves for both pages and both services.
  const std::string referer = server.base_url() + "/so/search/s.do?q=&t=blog&p=";
  for (size_t page = 1; page <= 2; ++page) {
    // Requests come in pairs: page 1 is at indexes 0 and 1, page 2 at 2 and 3.
    const RecordedRequest& results = site[2 * (page - 1)];
    const RecordedRequest& cookie = site[2 * (page - 1) + 1];
    const std::string query = "p=" + std::to_string(page) + "&q=" + keyword + "&t=blog";
    EXPECT_EQ(results.raw_query, query);
    EXPECT_EQ(results.headers.at("user-agent"), user_agent);
    EXPECT_EQ(results.headers.at("referer"), referer);
    EXPECT_EQ(cookie.raw_query, query);
    EXPECT_EQ(cookie.headers.count("user-agent"), 0u);
    EXPECT_EQ(cookie.headers.count("referer"), 0u);
    EXPECT_EQ(cookie.headers.count("cookie"), 0u);  // the jar starts empty every time
    // Index 1 is q, which follows p in the query; decoded by the server, it has to give back the
    // keyword as typed.
    EXPECT_EQ(results.query.at(1).second, "c++ 中文&x=1#y");
  }

  const auto custom =
      requests_to(std::string(SearchServices::kCustomSearchPrefix) + "/api/customsearch/apisearch");
  ASSERT_EQ(custom.size(), 2u);
  // The callback number runs one ahead of the page index: index 0 asks for p=0 with
  // flyjsonp_sess1, index 1 for p=1 with flyjsonp_sess2.
  for (size_t index = 0; index <= 1; ++index) {
    EXPECT_EQ(custom[index].raw_query,
              std::string("s=12345678901234567890&q=") + keyword +
                  "&nojc=1&ct=2&cc=blog.csdn.net&p=" + std::to_string(index) +
                  "&tk=0123456789abcdef0123456789abcdef&v=2.0&callback=flyjsonp_sess" +
                  std::to_string(index + 1));
    EXPECT_EQ(custom[index].headers.at("user-agent"), user_agent);
    EXPECT_EQ(custom[index].headers.at("referer"), referer);
  }
}

// The result pages are asked for in turn up to the first on which no service lists anything:
// every page asked for gets all its requests, and the links are those of the pages before.
TEST_F(LinkCollector, StopsAtTheFirstPageThatListsNothing) {
  const std::string custom_path =
      std::string(SearchServices::kCustomSearchPrefix) + "/api/customsearch/apisearch";
  struct Case {
    const char* name;
    std::map<std::string, Links> site, api, custom;  // page (index for custom) -> paths
    const char* pages;
    int asked;         // result pages asked for
    Links expected;    // paths gathered
    const char* said;  // the line on standard error under -v
  };
  const Case cases[] = {
      {"results on page 1 only",
       {{"1", {"/a"}}},
       {},
       {{"0", {"/b"}}},
       "50",
       2,
       {"/a", "/b"},
       "search: result page 2 lists nothing; pages 3 to 50 are not asked for\n"},
      {"the custom search lists more than the site search",
       {{"1", {"/a"}}},
       {},
       {{"0", {"/b"}}, {"1", {"/c"}}},
       "50",
       3,
       {"/a", "/b", "/c"},
       "search: result page 3 lists nothing; pages 4 to 50 are not asked for\n"},
      {"only the site search's JSON service lists",
       {},
       {{"1", {"/x"}}, {"2", {"/y"}}},
       {},
       "9",
       3,
       {"/x", "/y"},
       "search: result page 3 lists nothing; pages 4 to 9 are not asked for\n"},
      {"nothing anywhere",
       {},
       {},
       {},
       "000100",
       1,
       {},
       "search: result page 1 lists nothing; pages 2 to 100 are not asked for\n"},
      {"one page left",
       {},
       {},
       {},
       "2",
       1,
       {},
       "search: result page 1 lists nothing; page 2 is not asked for\n"},
      {"the last page lists nothing", {{"1", {"/a"}}}, {}, {}, "2", 2, {"/a"}, ""},
  };
  const auto to_urls = [&](const Links& paths) {
    Links out;
    for (const std::string& path : paths) out.push_back(url(path));
    return out;
  };
  // The page numbers asked of `path` since the first `from` requests.
  const auto pages_asked = [&](const std::string& path, std::size_t from) {
    const std::vector<RecordedRequest> requests = server.requests();
    Links pages;
    for (auto r = requests.begin() + static_cast<std::ptrdiff_t>(from); r != requests.end(); ++r)
      for (const auto& [name, value] : r->query)
        if (r->path == path && name == "p") pages.push_back(value);
    return pages;
  };
  set_verbosity(Verbosity::verbose);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.site_pages.clear();
    services.api_replies.clear();
    services.custom_json.clear();
    for (const auto& [page, paths] : c.site)
      services.site_pages[page] = SearchServices::result_page(to_urls(paths));
    for (const auto& [page, paths] : c.api)
      services.api_replies[page] = SearchServices::api_reply(to_urls(paths));
    for (const auto& [index, paths] : c.custom)
      services.custom_json[index] = SearchServices::block_data(to_urls(paths));
    type("k", c.pages);
    const std::size_t from = server.requests().size();

    testing::internal::CaptureStderr();
    const Links links = collect();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(links, to_urls(c.expected));
    EXPECT_EQ(pane.text(), "");

    Links site, api, custom;
    for (int page = 1; page <= c.asked; ++page) {
      const std::string p = std::to_string(page);
      site.insert(site.end(), {p, p});  // the result page, then the cookie
      if (!c.site.contains(p)) api.push_back(p);
      custom.push_back(std::to_string(page - 1));
    }
    EXPECT_EQ(pages_asked("/so/search/s.do", from), site);
    EXPECT_EQ(pages_asked("/api/v3/search", from), api);
    EXPECT_EQ(pages_asked(custom_path, from), custom);
  }
  set_verbosity(Verbosity::normal);

  // Without -v the stop is not said.
  services.site_pages.clear();
  services.custom_json.clear();
  type("k", "50");
  testing::internal::CaptureStderr();
  EXPECT_EQ(collect(), Links{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A result page without links is not an error, so the collector still goes on to the custom
// search.
TEST_F(LinkCollector, PageWithoutResultsStillAddsCustomLinks) {
  services.site_pages["1"] = "<html><body><p>无结果</p></body></html>";
  services.custom_json["0"] = SearchServices::block_data({url("/only")});
  type("k", "1");
  EXPECT_EQ(collect(), Links{url("/only")});
}

TEST_F(LinkCollector, ReadsTheSitePageInItsDeclaredCharset) {
  // "/文章" in GBK inside an href, declared by the response only.
  FixtureReply gbk;
  gbk.content_type = "text/html; charset=GB2312";
  gbk.body =
      "<html><head><meta charset=\"gbk\"></head><body><div class=\"limit_width\">"
      "<a href=\"/\xCE\xC4\xD5\xC2\">x</a></div></body></html>";
  server.serve("/so/search/s.do", gbk);
  Settings settings = search_settings();
  // An empty token switches the custom search off, leaving the site page as the only source of
  // links.
  settings.search.custom_search_token.clear();
  start_with(settings);
  type("k", "1");
  // The four GBK bytes in the href have to come back as the same two characters in UTF-8, which
  // take six bytes.
  EXPECT_EQ(collect(), Links{"/文章"});
}

TEST_F(LinkCollector, CustomSearchIsSkippedWithoutItsSettings) {
  services.site_pages["1"] = SearchServices::result_page({url("/a")});
  services.custom_json["0"] = SearchServices::block_data({url("/never")});
  Settings settings = search_settings();
  // An empty id is enough to skip the custom search, even though the token is still set.
  settings.search.custom_search_id.clear();
  start_with(settings);
  type("k", "1");
  EXPECT_EQ(collect(), Links{url("/a")});
  // The cookie request is left out together with the custom search, so one page costs one request
  // instead of three.
  EXPECT_EQ(server.requests().size(), 1u);
}

// An empty list is a valid answer, unlike a missing blockData, which ends the task.
TEST_F(LinkCollector, EmptyBlockDataAddsNothing) {
  services.site_pages["1"] = SearchServices::result_page({url("/a")});
  services.custom_json["0"] = "{\"blockData\":[]}";
  type("k", "1");
  EXPECT_EQ(collect(), Links{url("/a")});
}

// The custom search reader turns a value that is not a string into text, whereas the site search
// API reader skips such an entry.
TEST_F(LinkCollector, NonStringLinkIsKeptAsItsJsonText) {
  services.custom_json["0"] = "{\"blockData\":[{\"linkurl\":42},{\"linkurl\":null}]}";
  type("k", "1");
  EXPECT_EQ(collect(), (Links{"42", "null"}));
}

// Each case breaks one thing in the custom search or its cookie. The site page has already given
// /a by then, but the whole collection fails rather than returning part of the links.
TEST_F(LinkCollector, BrokenAnswersEndTheTaskWithAClearedPane) {
  struct Case {
    const char* name;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {"semicolon after the JSONP", [&] { services.custom_suffix = ";"; }},
      {"no blockData", [&] { services.custom_json["0"] = "{\"other\":[]}"; }},
      {"no linkurl", [&] { services.custom_json["0"] = "{\"blockData\":[{\"url\":\"x\"}]}"; }},
      {"blockData not a list", [&] { services.custom_json["0"] = "{\"blockData\":{\"a\":1}}"; }},
      {"not UTF-8",
       [&] { services.custom_json["0"] = "{\"blockData\":[{\"linkurl\":\"\xFF\"}]}"; }},
      {"no JSESSIONID", [&] { services.send_cookie = false; }},
      // Written back as JSON text, this link would recurse once per level.
      {"deeply nested link",
       [&] {
         services.custom_json["0"] = "{\"blockData\":[{\"linkurl\":" + std::string(65625, '[') +
                                     std::string(65625, ']') + "}]}";
       }},
      {"oversized answer",
       [&] {
         // Each address is 63 bytes, so 40,000 of them make 2,520,000 bytes even before the JSON
         // around them, well past the 1 MiB bound.
         services.custom_json["0"] = SearchServices::block_data(
             Links(40'000, "https://blog.csdn.net/a-rather-long-user-name/article/details/1"));
       }},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, so everything a setup may change is put back first. Otherwise
    // send_cookie = false, for example, would carry over and the later cases would fail for the
    // missing cookie instead of their own cause.
    services.custom_suffix.clear();
    services.custom_json.clear();
    services.send_cookie = true;
    services.site_pages["1"] = SearchServices::result_page({url("/a")});
    c.setup();
    type("k", "1");
    pane.clear();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collect_and_fail(), "");
  }
}

// A small answer must not become a huge job: a result page is refused past 4 MiB while it
// arrives, the JSON answers past 1 MiB, each with a cause naming the bound; a page within the
// bound gives at most 1,000 links, and one line on standard error says the rest were dropped.
TEST_F(LinkCollector, AnswersAreBoundedBySizeAndLinks) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string cause;
  };
  // The custom search first: the other cases take the site search's place on the server.
  const Case refused[] = {
      {"custom-search answer of 65 MiB",
       [&] {
         services.send_cookie = true;
         FixtureReply reply;
         // The bound applies to the inflated bytes: spaces compress to very little, so the
         // transfer itself stays small.
         reply.body = gzip_of_repeated(" ", 65L * 1024 * 1024);
         reply.headers.emplace_back("Content-Encoding", "gzip");
         server.serve(
             std::string(SearchServices::kCustomSearchPrefix) + "/api/customsearch/apisearch",
             reply);
       },
       "custom-search answer larger than 1 MiB"},
      // 740,000 links, 62 MiB inflated from some 220 KB of gzip.
      {"result page of 62 MiB", [&] { server.serve("/so/search/s.do", gzip_result_page(740'000)); },
       "result page larger than 4 MiB"},
      {"result page just past 4 MiB",
       [&] {
         // Sent uncompressed with 4,194,305 bytes, one more than the bound allows, to pin the
         // exact limit.
         server.serve("/so/search/s.do",
                      FixtureReply{200, std::string(4 * 1024 * 1024 + 1, ' '), "text/html", {}});
       },
       "result page larger than 4 MiB"},
  };
  type("k", "1");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    c.setup();
    collect_and_fail();
    EXPECT_EQ(failure, c.cause);
  }

  // With the custom search off, the capture below can hold only what the site search writes.
  start_with([&] {
    Settings settings = search_settings();
    settings.search.custom_search_token.clear();
    return settings;
  }());
  // 1,500 links of 88 bytes are 132,000 bytes, far below 4 MiB, so only the link limit applies:
  // the first 1,000 are kept and 500 dropped. They are all the same address, so repeats count
  // towards the limit.
  server.serve("/so/search/s.do", gzip_result_page(1'500));
  testing::internal::CaptureStderr();
  const Links links = collect();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(links, Links(1'000, "https://blog.csdn.net/u/article/details/1"));
  EXPECT_EQ(err, "site search, result page 1: more than 1000 links; the rest are dropped\n");
}

TEST_F(LinkCollector, FailedRequestEndsTheTaskWithAClearedPane) {
  Settings settings = search_settings();
  // Points the site search at a loopback port where no server is expected. A failure of the result
  // page itself ends the task, unlike one of the site search API, which costs only its own links.
  settings.search.search_origin = "https://127.0.0.1:1";
  start_with(settings);
  type("k", "1");
  EXPECT_EQ(collect_and_fail(), "");
}

}  // namespace

}  // namespace varrowen
