// A page saved by the real converter as a PDF alone is in the index as soon as it is saved,
// and found by the words of its own text (read through poppler), Chinese among them; built
// again from the PDF alone, the index finds it the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_find.h"
#include "commands/page_saver.h"
#include "core/program_files.h"
#include "support/saver_fixture.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

using SavedPdfFind = SaverFixture;

std::vector<std::string> titles_found(const fs::path& output_dir, const std::string& text) {
  std::vector<std::string> titles;
  const auto query = std::get<ArchiveQuery>(parse_archive_query(text));
  for (const ArchiveHit& found : find_in_archive(output_dir, query, 10, nullptr))
    titles.push_back(found.page.title);
  return titles;
}

TEST_F(SavedPdfFind, APdfAloneIsFoundByItsOwnText) {
  FixtureReply reply;
  reply.body =
      "<html><head><meta charset=\"utf-8\"><title>调度器笔记</title></head><body>"
      "<p>完全公平调度器用红黑树管理可运行的进程。</p><p>The nginx rewrite rule.</p>"
      "</body></html>";
  server.serve("/pdf-alone", reply);
  CommandContext ctx(*app, pane, entries);
  ASSERT_EQ(down(ctx, url("/pdf-alone"), MayBeLocal::yes), Outcome::done) << pane.text();
  ASSERT_TRUE(output_exists("调度器笔记.pdf"));
  {
    ArchiveIndex index(app->output_dir(), nullptr);
    EXPECT_EQ(index.stems(), std::vector<std::string>{"调度器笔记"});
  }
  const std::vector<std::string> saved = {"调度器笔记"};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "indexed as saved" : "rebuilt from the PDF");
    EXPECT_EQ(titles_found(app->output_dir(), "红黑树"), saved);
    EXPECT_EQ(titles_found(app->output_dir(), "\"rewrite rule\" 进程"), saved);
    EXPECT_EQ(titles_found(app->output_dir(), "红黑树 -nginx"), std::vector<std::string>{});
    fs::remove(app->output_dir() / std::string(kIndexFileName));
    EXPECT_EQ(rebuild_archive_index(app->output_dir(), nullptr).pages, 1u);
  }
}

}  // namespace

}  // namespace varrowen
