#include <gtest/gtest.h>

#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "support/search_fixture.h"

namespace varrowen {

namespace {

class SiteApiCommands : public SearchFixture {
 protected:
  std::string run(Outcome (*command)(CommandContext&)) {
    CommandContext ctx(*app, pane, entries);
    command(ctx);
    return pane.text();
  }
  // Each request as "path?query", in the order the server saw them.
  std::vector<std::string> request_log() const {
    std::vector<std::string> log;
    for (const RecordedRequest& r : server.requests()) log.push_back(r.path + "?" + r.raw_query);
    return log;
  }
};

// A site whose result pages carry no links in their HTML: the preview and the batch find the
// pages through the JSON service, page by page.
TEST_F(SiteApiCommands, PreviewAndBatchFindThePagesThroughTheService) {
  serve_page("/one", "第一篇-CSDN博客");
  serve_page("/two", "第二篇-CSDN博客");
  services.site_pages["1"] = "<html><body><div id=\"app\"></div></body></html>";
  services.site_pages["2"] = services.site_pages["1"];
  services.api_replies["1"] = SearchServices::api_reply({url("/one")});
  services.api_replies["2"] = SearchServices::api_reply({url("/two")});
  type("关键词", "2");

  EXPECT_EQ(run(seach),
            "=========搜索结果：共有2个网页==========\n"
            "1:第一篇\n"
            "2:第二篇\n");

  pane.clear();
  EXPECT_EQ(run(down_x),
            "========共有2个网页开始转存：========\n"
            "1:开始下载：第一篇\n****转存【第一篇】成功。\n"
            "2:开始下载：第二篇\n****转存【第二篇】成功。\n"
            "========共有【0】个网页未下载成功，具体请看“CSDN”文件夹下的“未下载成功的网页.txt”。="
            "========\n");
  EXPECT_TRUE(read_output("第一篇.pdf").starts_with("%PDF-"));
  EXPECT_TRUE(read_output("第二篇.pdf").starts_with("%PDF-"));
}

// With the default setting and result pages that list their links, a preview makes exactly
// the requests it made before the service existed.
TEST_F(SiteApiCommands, PreviewOfListedResultsNeverAsksTheService) {
  serve_page("/one", "One");
  serve_page("/two", "Two");
  serve_page("/three", "Three");
  services.site_pages["1"] = SearchServices::result_page({url("/one")});
  services.site_pages["2"] = SearchServices::result_page({url("/two")});
  services.custom_json["0"] = SearchServices::block_data({url("/three")});
  services.api_replies["1"] = SearchServices::api_reply({url("/never")});
  type("k", "2");

  EXPECT_EQ(run(seach), "=========搜索结果：共有3个网页==========\n1:One\n2:Three\n3:Two\n");
  const std::string custom =
      std::string(SearchServices::kCustomSearchPrefix) +
      "/api/customsearch/apisearch?s=12345678901234567890&q=k&nojc=1&ct=2&cc=blog.csdn.net&p=";
  const std::string tail = "&tk=0123456789abcdef0123456789abcdef&v=2.0&callback=flyjsonp_sess";
  EXPECT_EQ(request_log(), (std::vector<std::string>{
                               "/so/search/s.do?p=1&q=k&t=blog",  // the result page
                               "/so/search/s.do?p=1&q=k&t=blog",  // the cookie
                               custom + "0" + tail + "1",
                               "/so/search/s.do?p=2&q=k&t=blog",
                               "/so/search/s.do?p=2&q=k&t=blog",
                               custom + "1" + tail + "2",
                               "/one?",
                               "/three?",
                               "/two?",
                           }));
}

}  // namespace

}  // namespace varrowen
