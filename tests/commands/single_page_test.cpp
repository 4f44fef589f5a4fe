#include <gtest/gtest.h>

#include "commands/single_page.h"
#include "core/program_files.h"
#include "support/saver_fixture.h"

namespace varrowen {

namespace {

class SinglePage : public SaverFixture {
 protected:
  std::string run(const std::string& typed) {
    entries.address = typed;
    pane.append("help text and earlier output\n");
    CommandContext ctx(*app, pane, entries);
    down_1(ctx);
    return pane.text();
  }
};

TEST_F(SinglePage, RefusesAddressesThatLeadToNoReadablePage) {
  serve_page("/titled-404", "404");
  const std::string wrong = "\n您输入的不正确的网址，请重新输入。\n";
  struct Case {
    const char* name;
    std::string typed;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"no scheme: not guessed", url("/titled-404").substr(std::string("https://").size())},
      {"ftp", "ftp://127.0.0.1/x"},
      {"file", "file:///etc/hostname"},
      {"typed text is not trimmed", " " + url("/titled-404")},
      {"the whole title is 404", url("/titled-404")},
      {"the fixture's 404 page has no title", url("/missing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane.clear();
    // The refusal follows the address exactly as typed, a leading blank included.
    EXPECT_EQ(run(c.typed), c.typed + wrong);
  }
  EXPECT_EQ(app->failures.count(), 0);
}

// A typed page on the internet whose redirect ends at a page of this machine is a wrong
// address, and our own client asks nothing there. 127.0.0.2 stands for the internet.
TEST_F(SinglePage, APublicPageRedirectingHereIsAWrongAddress) {
  const std::string here = serve_page("/here", "Here");
  FixtureServer public_site(FixtureServer::Scheme::http, std::chrono::seconds(3), "127.0.0.2");
  public_site.serve("/r", FixtureReply{301, "", "text/plain", {{"Location", here}}});
  app->http_seam.public_addresses = {"127.0.0.2"};
  const std::string typed = public_site.base_url() + "/r";
  EXPECT_EQ(run(typed), typed + "\n您输入的不正确的网址，请重新输入。\n");
  for (const RecordedRequest& request : server.requests()) EXPECT_NE(request.path, "/here");
}

TEST_F(SinglePage, ClearsThePaneAndSavesTheTypedPage) {
  use_stand_in_converter(stand_in::kWritesPdf);
  const std::string page = serve_page("/ok", "Fine");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(page), "开始下载：Fine\n****转存【Fine】成功。\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            page + "\n开始下载： Fine\n**转存【Fine】成功。\n");
  EXPECT_TRUE(output_exists("Fine.pdf"));
  // The window's command makes the archive page anew too, and says nothing of it in the pane.
  EXPECT_NE(read_output(std::string(kArchivePageName)).find("Fine.pdf"), std::string::npos);
}

TEST_F(SinglePage, TitleThatBecomes404OnlyAfterTheCutReachesTheSaver) {
  use_stand_in_converter(stand_in::kWritesPdf);
  // The full title is not 404, so the address is accepted; once -CSDN博客 is cut off, 404 is left
  // and the page is reported as missing.
  EXPECT_EQ(run(serve_page("/cut", "404-CSDN博客")), "****【404】网页不存在。\n");
}

TEST_F(SinglePage, ErrorStatusWithANormalTitleIsSaved) {
  use_stand_in_converter(stand_in::kWritesPdf);
  EXPECT_EQ(run(serve_page("/err", "Still here", 503)),
            "开始下载：Still here\n****转存【Still here】成功。\n");
}

TEST_F(SinglePage, GivingUpCountsButShowsNoCount) {
  use_stand_in_converter(stand_in::kAlwaysFails);
  const std::string page = serve_page("/bad", "Bad");
  // The text has to end at the give-up line, so a summary like the batch's would fail here.
  EXPECT_TRUE(run(page).ends_with("------------------3次下载失败，放弃下载。\n"));
  EXPECT_EQ(failure_list_bytes(), "Bad：\r\n" + page + "\r\n\r\n");
  EXPECT_EQ(app->failures.count(), 1);
}

}  // namespace

}  // namespace varrowen
