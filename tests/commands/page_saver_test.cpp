#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/page_saver.h"
#include "core/program_files.h"
#include "support/process_probe.h"
#include "support/saver_fixture.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

using PageSaver = SaverFixture;

// One title string serves for both the pane and the file name: the "-CSDN博客" suffix is cut, and
// the emoji becomes "[grinning_face]" while the Chinese text stays.
TEST_F(PageSaver, SavesPageWithTheRealConverter) {
  const std::string page = serve_page("/article", "Hello 世界 😀-CSDN博客");
  CommandContext ctx(*app, pane, entries);
  down(ctx, page, MayBeLocal::yes);

  const std::string title = "Hello 世界 [grinning_face]";
  EXPECT_EQ(pane.text(), "开始下载：" + title + "\n****转存【" + title + "】成功。\n");
  ASSERT_TRUE(output_exists(title + ".pdf"));
  EXPECT_EQ(read_output(title + ".pdf").substr(0, 5), "%PDF-");
  // A page that saves must not even create the failure list.
  EXPECT_FALSE(fs::exists(app->failures.file()));
  EXPECT_EQ(app->failures.count(), 0);
  // Nothing but the PDF is left in the output folder, beside the index that now holds it.
  EXPECT_EQ(std::distance(fs::directory_iterator(app->output_dir()), fs::directory_iterator()), 2);
  EXPECT_TRUE(output_exists(std::string(kIndexFileName)));
}

// Under Chromium the browser starts before the page's title is read, so that its start-up
// overlaps the read, and it is that browser that prints the page.
TEST_F(PageSaver, StartsTheBrowserWhileTheTitleIsRead) {
  Settings settings;
  settings.engine.choice = EngineChoice::chromium;
  start_with(settings);
  // The handler runs while `down` waits for its reply, so what it records is shared with the test
  // body and both sides take this lock.
  std::mutex mutex;
  int reads = 0;
  std::vector<pid_t> during_title;
  server.serve("/early", [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    // Only the first request takes the snapshot: by a later one, made to print the page, the
    // browser would be running anyway and would prove nothing about the overlap.
    if (reads++ == 0) during_title = children_of_this_process();  // the title's read is first
    FixtureReply reply;
    reply.body =
        "<html><head><meta charset=\"utf-8\"><title>早</title></head>"
        "<body><p>正文</p></body></html>";
    return reply;
  });
  CommandContext ctx(*app, pane, entries);
  EXPECT_EQ(down(ctx, url("/early"), MayBeLocal::yes), Outcome::done);
  EXPECT_TRUE(output_exists("早.pdf"));
  const pid_t browser = ctx.engines.browser_pid();
  ASSERT_GT(browser, 0);
  std::lock_guard lock(mutex);
  // Looks for membership, not equality, as the test process may have other children at that
  // moment.
  EXPECT_NE(std::find(during_title.begin(), during_title.end(), browser), during_title.end());
}

// A page that recovers is no failure: the first attempt's error is shown, yet the count stays at
// 0.
TEST_F(PageSaver, RetriesAndSavesAtTheSecondAttempt) {
  use_stand_in_converter(stand_in::kFailsOnce);
  const std::string page = serve_page("/a", "Retry");
  CommandContext ctx(*app, pane, entries);
  down(ctx, page, MayBeLocal::yes);

  EXPECT_EQ(pane.text(),
            "开始下载：Retry\n"
            "---------第1次下载【Retry】出错，尝试再次下载。\n"
            "****转存【Retry】成功。\n");
  EXPECT_TRUE(output_exists("Retry.pdf"));
  EXPECT_EQ(app->failures.count(), 0);
}

TEST_F(PageSaver, GivesUpAfterThreeFailedAttempts) {
  use_stand_in_converter(stand_in::kAlwaysFails);
  const std::string first = serve_page("/one", "第一页");
  const std::string second = serve_page("/two", "第二页");
  CommandContext ctx(*app, pane, entries);

  // Only the first page is captured, so the echo holds one page's lines. It differs from the pane
  // in one place: a space after "开始下载：".
  testing::internal::CaptureStdout();
  down(ctx, first, MayBeLocal::yes);
  const std::string echoed = testing::internal::GetCapturedStdout();
  down(ctx, second, MayBeLocal::yes);

  EXPECT_EQ(pane.text(),
            "开始下载：第一页\n"
            "---------第1次下载【第一页】出错，尝试再次下载。\n"
            "---------第2次下载【第一页】出错，尝试再次下载。\n"
            "---------第3次下载【第一页】出错，尝试再次下载。\n"
            "------------------3次下载失败，放弃下载。\n"
            "开始下载：第二页\n"
            "---------第1次下载【第二页】出错，尝试再次下载。\n"
            "---------第2次下载【第二页】出错，尝试再次下载。\n"
            "---------第3次下载【第二页】出错，尝试再次下载。\n"
            "------------------3次下载失败，放弃下载。\n");
  EXPECT_EQ(echoed,
            "开始下载： 第一页\n"
            "---------第1次下载【第一页】出错，尝试再次下载。\n"
            "---------第2次下载【第一页】出错，尝试再次下载。\n"
            "---------第3次下载【第一页】出错，尝试再次下载。\n"
            "------------------3次下载失败，放弃下载。\n");
  // Each record is the title with a full-width colon, the address, then an empty line, all with
  // CRLF ends; the second page is appended after the first.
  EXPECT_EQ(failure_list_bytes(),
            "第一页：\r\n" + first + "\r\n\r\n" + "第二页：\r\n" + second + "\r\n\r\n");
  EXPECT_EQ(app->failures.count(), 2);
  EXPECT_FALSE(output_exists("第一页.pdf"));
}

// Compares the order of calls, not just the text: the opening "开始下载" line brings no scroll, while
// the error line and the success line are each followed by one.
TEST_F(PageSaver, ScrollsAfterEveryAttemptLine) {
  use_stand_in_converter(stand_in::kFailsOnce);
  CommandContext ctx(*app, pane, entries);
  down(ctx, serve_page("/s", "S"), MayBeLocal::yes);
  EXPECT_EQ(pane.calls(), (std::vector<std::string>{
                              "append:开始下载：S\n",
                              "append:---------第1次下载【S】出错，尝试再次下载。\n",
                              "scroll",
                              "append:****转存【S】成功。\n",
                              "scroll",
                          }));
}

std::string html(const std::string& head) {
  return "<html><head>" + head + "</head><body>x</body></html>";
}

// The title decides, not the status: "404" means not found even with status 200 once the suffix is
// cut, while a 500 with an ordinary title is saved. The pane shows the title as read, and only the
// file name is adapted: "a/b\c" gives "a_b_c", outer spaces go, and the first dot of
// "../../escape" becomes a full-width one, so the name neither starts with a dot nor leaves the
// folder.
TEST_F(PageSaver, ReportAndFileFollowTheTitle) {
  use_stand_in_converter(stand_in::kWritesPdf);
  struct Case {
    const char* name;
    std::string body;  // served as the page
    int status;
    std::string pane;  // what the pane shows
    const char* file;  // the PDF expected, or nullptr for none
  };
  const Case cases[] = {
      {"not found", html("<title>404</title>"), 404, "****【404】网页不存在。\n", nullptr},
      {"not found after the cut", html("<title>404-CSDN博客</title>"), 200,
       "****【404】网页不存在。\n", nullptr},
      {"no title", html(""), 200, "远程服务器关闭，放弃本页下载。\n", nullptr},
      {"empty title", html("<title></title>"), 200, "远程服务器关闭，放弃本页下载。\n", nullptr},
      {"invalid UTF-8", html("<title>\xD6\xD0\xCE\xC4</title>"), 200,
       "远程服务器关闭，放弃本页下载。\n", nullptr},
      {"error status, normal title", html("<title>Oops</title>"), 500,
       "开始下载：Oops\n****转存【Oops】成功。\n", "Oops.pdf"},
      {"slashes in the title", html("<title>a/b\\c</title>"), 200,
       "开始下载：a/b\\c\n****转存【a/b\\c】成功。\n", "a_b_c.pdf"},
      {"first title only", html("<title> 前 后 </title><title>second</title>"), 200,
       "开始下载： 前 后 \n****转存【 前 后 】成功。\n", "前 后.pdf"},
      {"dot-dot title", html("<title>../../escape</title>"), 200,
       "开始下载：../../escape\n****转存【../../escape】成功。\n", "\uFF0E._.._escape.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, or a PDF or index from the case before would upset
    // the checks below.
    fs::remove_all(app->output_dir());
    fs::create_directories(app->output_dir());
    FixtureReply reply;
    reply.status = c.status;
    reply.body = c.body;
    server.serve("/page", reply);
    RecordingPane case_pane;
    CommandContext ctx(*app, case_pane, entries);
    down(ctx, url("/page"), MayBeLocal::yes);

    EXPECT_EQ(case_pane.text(), c.pane);
    if (c.file) {
      EXPECT_TRUE(output_exists(c.file));
    } else {
      // Empty means without the index too: a page turned down by its title writes nothing.
      EXPECT_TRUE(fs::is_empty(app->output_dir()));
    }
  }
  // Pages not found or without a usable title never reach the attempts, so they don't count as
  // failures.
  EXPECT_EQ(app->failures.count(), 0);
}

// A refused connection yields no title, so it gets the same report as a page without one, with no
// retries.
TEST_F(PageSaver, UnreachablePageIsReportedAsClosed) {
  CommandContext ctx(*app, pane, entries);
  down(ctx, "https://127.0.0.1:1/nothing-listens-here", MayBeLocal::yes);
  EXPECT_EQ(pane.text(), "远程服务器关闭，放弃本页下载。\n");
  EXPECT_EQ(app->failures.count(), 0);
}

TEST_F(PageSaver, FailedAttemptKeepsAnEarlierPdf) {
  // The bytes only need to be recognisable: three failed attempts must neither truncate, replace
  // nor remove them.
  std::ofstream(app->output_dir() / "Kept.pdf") << "%PDF-1.4 earlier";
  use_stand_in_converter(stand_in::kAlwaysFails);
  CommandContext ctx(*app, pane, entries);
  down(ctx, serve_page("/k", "Kept"), MayBeLocal::yes);
  EXPECT_EQ(read_output("Kept.pdf"), "%PDF-1.4 earlier");
}

TEST_F(PageSaver, UnwritableFailureListEndsTheTaskUncounted) {
  use_stand_in_converter(stand_in::kAlwaysFails);
  const std::string page = serve_page("/gone", "Gone");
  // Removed after the app has started, so that giving up finds no folder to write the list in.
  fs::remove_all(app->output_dir());
  CommandContext ctx(*app, pane, entries);
  EXPECT_THROW(down(ctx, page, MayBeLocal::yes), std::runtime_error);
  // The count goes up only once the record is written, so the exception leaves it at 0; the
  // give-up line has reached the pane by then.
  EXPECT_EQ(app->failures.count(), 0);
  EXPECT_TRUE(pane.text().ends_with("------------------3次下载失败，放弃下载。\n"));
}

TEST_F(PageSaver, ConcurrentGiveUpsKeepEveryRecordWhole) {
  use_stand_in_converter(stand_in::kAlwaysFails);
  constexpr int kWorkers = 6, kPagesEach = 4;
  for (int w = 0; w < kWorkers; ++w)
    for (int p = 0; p < kPagesEach; ++p)
      serve_page("/w" + std::to_string(w) + "p" + std::to_string(p),
                 "页面" + std::to_string(w) + "-" + std::to_string(p));
  std::vector<std::thread> workers;
  // Each worker has a context of its own but shares the app, the pane and the failure list. `w` is
  // captured by value because the loop goes on changing it.
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      CommandContext ctx(*app, pane, entries);
      for (int p = 0; p < kPagesEach; ++p)
        down(ctx, url("/w" + std::to_string(w) + "p" + std::to_string(p)), MayBeLocal::yes);
    });
  for (std::thread& t : workers) t.join();

  EXPECT_EQ(app->failures.count(), kWorkers * kPagesEach);
  const std::string list = failure_list_bytes();
  for (int w = 0; w < kWorkers; ++w)
    for (int p = 0; p < kPagesEach; ++p) {
      // Searched for as one string, so a record with another worker's text in its middle would not
      // be found.
      const std::string record = "页面" + std::to_string(w) + "-" + std::to_string(p) + "：\r\n" +
                                 url("/w" + std::to_string(w) + "p" + std::to_string(p)) +
                                 "\r\n\r\n";
      EXPECT_NE(list.find(record), std::string::npos) << record;
    }
  // Finding all 24 records (6 workers × 4 pages) doesn't rule out extra or repeated ones; counting
  // the "\r\n\r\n" that ends each does. The single CRLF after a title doesn't match.
  size_t records = 0;
  for (size_t pos = list.find("\r\n\r\n"); pos != std::string::npos;
       pos = list.find("\r\n\r\n", pos + 4))
    ++records;
  EXPECT_EQ(records, static_cast<size_t>(kWorkers * kPagesEach));
}

}  // namespace

}  // namespace varrowen
