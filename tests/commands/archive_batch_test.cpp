// The batch as an archive: pages already saved are skipped without a request, and the batch's
// pages are bound into one book. The real converter on loopback pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "commands/batch_save.h"
#include "pdf/provenance.h"
#include "support/epubcheck.h"
#include "support/files.h"
#include "support/minimal_pdf.h"
#include "support/pdf_reading.h"
#include "support/png_image.h"
#include "support/search_fixture.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

const std::string kSummary =
    "========共有【0】个网页未下载成功，具体请看“CSDN”文件夹下的“未下载成功的网页.txt”。========="
    "\n";

class ArchiveBatch : public SearchFixture {
 protected:
  Outcome batch(bool skip_saved, bool book) {
    pane.clear();
    CommandContext ctx(*app, pane, entries);
    ctx.batch.skip_saved = skip_saved;
    ctx.batch.book = book;
    return down_x(ctx);
  }
  // The paths requested from the server since `since` requests.
  std::multiset<std::string> paths_requested(std::size_t since) const {
    std::multiset<std::string> paths;
    const auto all = server.requests();
    for (std::size_t i = since; i < all.size(); ++i) paths.insert(all[i].path);
    return paths;
  }
  fs::path output(const std::string& name) const { return app->output_dir() / name; }
};

TEST_F(ArchiveBatch, ARunAgainFetchesNoSavedPageAndItsBookHoldsEveryPage) {
  serve_page("/one", "One-CSDN博客");
  serve_page("/two", "第二篇");
  serve_page("/three", "Three");
  services.site_pages["1"] = SearchServices::result_page({url("/one"), url("/two")});
  type("归档/k", "1");
  EXPECT_EQ(batch(true, false), Outcome::done);
  ASSERT_TRUE(output_exists("One.pdf") && output_exists("第二篇.pdf"));

  // Found again, with a new page and a duplicate; this time as the window runs it, with both
  // switched on in the settings.
  services.site_pages["1"] =
      SearchServices::result_page({url("/one"), url("/three"), url("/two"), url("/one")});
  Settings settings = search_settings();
  settings.batch = {.skip_saved = true, .book = true};
  start_with(settings);
  const std::size_t before = server.requests().size();
  pane.clear();
  CommandContext window_ctx(*app, pane, entries);
  EXPECT_EQ(down_x(window_ctx), Outcome::done);

  const auto paths = paths_requested(before);
  EXPECT_EQ(paths.count("/one") + paths.count("/two"), 0u);
  EXPECT_GE(paths.count("/three"), 2u);  // its title, then the converter
  const int pages[] = {pdf_pages(output("One.pdf")), pdf_pages(output("Three.pdf")),
                       pdf_pages(output("第二篇.pdf"))};
  const std::string book_name = "归档_k（合集）.pdf";
  EXPECT_EQ(pane.text(),
            "========共有4个网页开始转存：========\n"
            "1:****【One】已转存，跳过。\n"
            "2:开始下载：Three\n****转存【Three】成功。\n"
            "3:****【第二篇】已转存，跳过。\n"
            "4:****【One】已转存，跳过。\n" +
                kSummary + "========合集“" + book_name + "”已保存：【3】个网页，共" +
                std::to_string(pages[0] + pages[1] + pages[2]) + "页。========\n");

  EXPECT_EQ(pdf_pages(output(book_name)), pages[0] + pages[1] + pages[2]);
  const auto marks = pdf_bookmarks(output(book_name));
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].title, "One");
  EXPECT_EQ(marks[1].title, "Three");
  EXPECT_EQ(marks[2].title, "第二篇");
  EXPECT_EQ(marks[1].page, 1 + pages[0]);
  EXPECT_EQ(marks[2].page, 1 + pages[0] + pages[1]);
}

// With more formats asked for than a saved page has, it is saved again (through Chromium), and
// skipped once every one holds its address.
TEST_F(ArchiveBatch, APageIsSkippedOnlyWhenEveryFormatAskedForHoldsIt) {
  serve_page("/one", "One");
  services.site_pages["1"] = SearchServices::result_page({url("/one")});
  type("k", "1");
  EXPECT_EQ(batch(true, false), Outcome::done);
  ASSERT_TRUE(output_exists("One.pdf"));

  app->engines_setup.formats = OutputFormats{true, true, true, false};
  for (const bool fetched : {true, false}) {
    SCOPED_TRACE(fetched ? "the formats missing" : "the formats there");
    const std::size_t before = server.requests().size();
    EXPECT_EQ(batch(true, false), Outcome::done);
    EXPECT_EQ(paths_requested(before).count("/one") > 0, fetched);
    EXPECT_EQ(pane.text().find("已转存，跳过") == std::string::npos, fetched) << pane.text();
    EXPECT_TRUE(output_exists("One.md") && output_exists("One.html"));
  }
  // The Markdown of another address is no record of this one.
  write_file(output("One.md"), "---\ntitle: \"One\"\nsource: \"https://elsewhere/\"\n---\n");
  const std::size_t before = server.requests().size();
  EXPECT_EQ(batch(true, false), Outcome::done);
  EXPECT_GT(paths_requested(before).count("/one"), 0u);
}

// With the EPUB asked for, the batch's book is an EPUB as well: the pages it saved, in batch
// order, with their images, which epubcheck accepts.
TEST_F(ArchiveBatch, ItsBookIsAlsoAnEpubThatEpubcheckAccepts) {
  if (std::system("command -v epubcheck > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "epubcheck is not installed (scripts/setup.sh installs it)";
  server.serve("/pic", FixtureReply{200, solid_png(20, 10), "image/png", {}});
  server.serve("/two", FixtureReply{200,
                                    "<html><head><meta charset=\"utf-8\"><title>第二篇 &amp; "
                                    "Two</title></head><body><p>Second <img src=\"/pic\"></p>"
                                    "<pre><code>a\n\tb</code></pre></body></html>",
                                    "text/html; charset=utf-8",
                                    {}});
  serve_page("/one", "One");
  services.site_pages["1"] = SearchServices::result_page({url("/two"), url("/one")});
  type("k", "1");
  app->engines_setup.formats = OutputFormats{true, false, false, true};
  EXPECT_EQ(batch(false, true), Outcome::done) << pane.text();
  EXPECT_TRUE(pane.text().ends_with("========合集“k（合集）.epub”已保存：【2】个网页。========\n"))
      << pane.text();
  EXPECT_TRUE(output_exists("k（合集）.pdf"));
  const fs::path epub = output("k（合集）.epub");
  ASSERT_TRUE(fs::exists(epub));

  const TempDir reports;
  const fs::path report = reports.path() / "epubcheck.txt";
  EXPECT_EQ(std::system(epubcheck_command(epub, report).c_str()), 0) << file_bytes(report);
  EXPECT_EQ(file_bytes(report).find("ERROR"), std::string::npos) << file_bytes(report);

  const fs::path text = reports.path() / "book.md";
  const std::string read_back =
      "pandoc --from=epub --to=gfm --wrap=none '" + epub.string() + "' > '" + text.string() + "'";
  ASSERT_EQ(std::system(read_back.c_str()), 0);
  const std::string book = file_bytes(text);
  const auto second = book.find("Second");
  const auto first = book.find("正文 body");
  EXPECT_NE(second, std::string::npos) << book;
  EXPECT_NE(first, std::string::npos) << book;
  EXPECT_LT(second, first) << "batch order";
  EXPECT_EQ(book.find(url("/pic")), std::string::npos) << "the image is inside the book";
}

// A PDF that records an address but has no pages is skipped like any saved page; the book
// cannot hold it, says so, and leaves no file.
TEST_F(ArchiveBatch, ABookThatCannotBeMadeLeavesNoFile) {
  const TempDir scratch;
  write_file(scratch.path() / "empty.pdf", pdf_of_empty_pages(0));
  write_provenance(scratch.path() / "empty.pdf", output("Hollow.pdf"),
                   {"Hollow", url("/hollow"), std::chrono::system_clock::now(), std::nullopt});
  services.site_pages["1"] = SearchServices::result_page({url("/hollow")});
  type("k", "1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(batch(true, true), Outcome::missed);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(pane.text(), "========共有1个网页开始转存：========\n1:****【Hollow】已转存，跳过。\n" +
                             kSummary + "========合集“k（合集）.pdf”制作失败。========\n");
  EXPECT_NE(said.find("making \"k（合集）.pdf\" failed"), std::string::npos) << said;
  EXPECT_EQ(names_in(app->output_dir()), std::set<std::string>{"Hollow.pdf"});
}

}  // namespace

}  // namespace varrowen
