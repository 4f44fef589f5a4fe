#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "support/file_size_limit.h"
#include "support/search_fixture.h"

namespace varrowen {

namespace {

// A stand-in converter that fails every page whose address holds "bad" and saves the rest.
const std::string kFailsBadPages = "case \"$*\" in *bad*) exit 1;; esac\n" + stand_in::kWritesPdf;

class SearchCommands : public SearchFixture {
 protected:
  // A std::exception is only noted in ended, so the text written before the throw can still be
  // compared. In that case outcome keeps its earlier value, and ended is not reset by a later
  // call.
  std::string run(Outcome (*command)(CommandContext&)) {
    CommandContext ctx(*app, pane, entries);
    try {
      outcome = command(ctx);
    } catch (const std::exception&) {
      ended = true;
    }
    return pane.text();
  }
  bool ended = false;
  Outcome outcome = Outcome::done;
};

TEST_F(SearchCommands, PreviewNumbersEveryEntryWithItsTitle) {
  serve_page("/one", "第一篇-CSDN博客");
  serve_page("/two", "404");
  services.site_pages["1"] = SearchServices::result_page({url("/one"), url("/two")});
  services.custom_json["0"] = SearchServices::block_data({url("/one")});
  type("关键词", "1");
  // /one comes from both result sources and gets two numbers: duplicates are not merged. The
  // ending -CSDN博客 is cut from the title, and a page titled 404 is listed like the others.
  EXPECT_EQ(run(seach),
            "=========搜索结果：共有3个网页==========\n"
            "1:第一篇\n"
            "2:404\n"
            "3:第一篇\n");
  EXPECT_FALSE(ended);
  EXPECT_EQ(pane.calls().back(), "scroll");
}

TEST_F(SearchCommands, PreviewStopsAtTheFirstUnreadableTitle) {
  serve_page("/one", "One");
  serve_page("/two", "Two");
  // The header still counts all four results. The third has no title to read and ends the list, so
  // the fourth gets no line although /one is readable.
  services.site_pages["1"] =
      SearchServices::result_page({url("/one"), url("/two"), url("/no-such-page"), url("/one")});
  type("k", "1");
  EXPECT_EQ(run(seach), "=========搜索结果：共有4个网页==========\n1:One\n2:Two\n");
  EXPECT_EQ(outcome, Outcome::missed);
}

TEST_F(SearchCommands, NothingFound) {
  type("k", "0");
  EXPECT_EQ(run(seach), "========没有搜索到可转存网页========\n");
  pane.clear();
  EXPECT_EQ(run(down_x), "========没有可转存网页========\n");
  // A page count of 0 alone gives the message above; with the keyword empty too, the keyword is
  // what the user is told about.
  type("", "0");
  EXPECT_EQ(run(down_x), "您没有输入关键词，请输入关键词。\n");
}

TEST_F(SearchCommands, BatchSavesEachPageUnderItsNumberAndSumsUpTheRun) {
  use_stand_in_converter(kFailsBadPages);
  serve_page("/good", "Good-CSDN博客");
  serve_page("/bad", "Bad");
  serve_page("/gone", "404");
  // Site results take numbers 1 and 2, custom ones 3 to 5. /relative has no scheme or host to
  // fetch from, yet keeps its number and does not stop the batch.
  services.site_pages["1"] = SearchServices::result_page({url("/good"), "/relative"});
  services.custom_json["0"] = SearchServices::block_data({url("/bad"), url("/gone"), url("/good")});
  type("k", "1");
  app->batch_pause = std::chrono::milliseconds(1000);
  std::vector<std::string> paused_after;  // the pane's last line at each pause
  app->pause = [&](std::chrono::milliseconds length) {
    EXPECT_EQ(length, std::chrono::milliseconds(1000));
    const std::string text = pane.text();
    // The text ends in a newline at size() - 1, so the search starts one before it. For "a\nb\n"
    // it starts at 2, finds the newline at 1 and "b\n" is taken.
    const size_t line_start = text.rfind('\n', text.size() - 2);
    paused_after.push_back(text.substr(line_start + 1));
  };

  testing::internal::CaptureStdout();
  const std::string first = run(down_x);
  const std::string echoed = testing::internal::GetCapturedStdout();

  // Only Bad counts, having used up its three attempts; the unreachable second page and the 404
  // page add nothing.
  const std::string summary1 =
      "========共有【1】个网页未下载成功，具体请看“CSDN”文件夹下的“未下载成功的网页.txt”。========"
      "=";
  EXPECT_EQ(first,
            "========共有5个网页开始转存：========\n"
            "1:开始下载：Good\n****转存【Good】成功。\n"
            "2:远程服务器关闭，放弃本页下载。\n"
            "3:开始下载：Bad\n"
            "---------第1次下载【Bad】出错，尝试再次下载。\n"
            "---------第2次下载【Bad】出错，尝试再次下载。\n"
            "---------第3次下载【Bad】出错，尝试再次下载。\n"
            "------------------3次下载失败，放弃下载。\n"
            "4:****【404】网页不存在。\n"
            "5:开始下载：Good\n****转存【Good】成功。\n" +
                summary1 + "\n");
  EXPECT_TRUE(echoed.starts_with("====共有5个网页开始转存：====\n"));
  EXPECT_TRUE(echoed.ends_with(summary1 + "\n"));
  // The pause follows every page, the last included.
  EXPECT_EQ(paused_after, (std::vector<std::string>{
                              "****转存【Good】成功。\n", "2:远程服务器关闭，放弃本页下载。\n",
                              "------------------3次下载失败，放弃下载。\n",
                              "4:****【404】网页不存在。\n", "****转存【Good】成功。\n"}));
  EXPECT_TRUE(output_exists("Good.pdf"));
  EXPECT_EQ(failure_list_bytes(), "Bad：\r\n" + url("/bad") + "\r\n\r\n");

  // A second batch reports the give-ups of the whole run.
  services.site_pages["1"] = SearchServices::result_page({url("/bad")});
  // Without the custom results the batch holds /bad alone: one failure from before and one now
  // make 2.
  services.custom_json.clear();
  pane.clear();
  EXPECT_TRUE(run(down_x).ends_with(
      "========共有【2】个网页未下载成功，具体请看“CSDN”文件夹下的“未下载成功的网页.txt”。========="
      "\n"));
  EXPECT_EQ(app->failures.count(), 2);
}

TEST_F(SearchCommands, BatchWithoutAWritableFailureListEndsWithoutSummary) {
  use_stand_in_converter(kFailsBadPages);
  serve_page("/bad", "Bad");
  services.site_pages["1"] = SearchServices::result_page({url("/bad"), url("/bad")});
  type("k", "1");
  // With the folder gone, giving up on the first page cannot be recorded. The exception that
  // follows leaves the pane at the give-up line, and the second copy of /bad is not started.
  std::filesystem::remove_all(app->output_dir());
  const std::string text = run(down_x);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(text.ends_with("------------------3次下载失败，放弃下载。\n")) << text;
  EXPECT_EQ(text.find("2:"), std::string::npos);
}

// The disk takes only part of a given-up page's record: the batch ends there, without its
// summary, the page is not counted, and the record another run put in the list stays whole.
TEST_F(SearchCommands, BatchEndsWhenTheDiskTakesOnlyPartOfARecord) {
  use_stand_in_converter(kFailsBadPages);
  serve_page("/bad", "Bad");
  serve_page("/good", "Good");
  services.site_pages["1"] = SearchServices::result_page({url("/bad"), url("/good")});
  type("k", "1");
  FailureList(app->failures.file()).give_up("另一次运行", "https://h/theirs");
  const std::string theirs = failure_list_bytes();
  std::string text;
  {
    FileSizeLimit full(theirs.size() + 10);
    text = run(down_x);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(text.ends_with("------------------3次下载失败，放弃下载。\n")) << text;
  EXPECT_EQ(text.find("2:"), std::string::npos);
  EXPECT_EQ(app->failures.count(), 0);
  EXPECT_EQ(failure_list_bytes(), theirs);
}

}  // namespace

}  // namespace varrowen
