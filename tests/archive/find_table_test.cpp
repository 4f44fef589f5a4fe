// The query table over the fixture archive: each query with the pages it must find and those
// it must not, on an index kept as the pages were saved (one page saved before the index
// existed, one whose files were deleted afterwards) and on one rebuilt from the files alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_find.h"
#include "core/program_files.h"
#include "fixture_archive.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

// One row of the table: `finds` and `misses` hold file stems, the names of the fixture pages
// without extension. A page in neither set is left unchecked by the first test, so a row states
// what matters and not the whole result; the rebuilt index is compared on whole results.
struct Case {
  const char* name;
  std::string query;
  std::set<std::string> finds;
  std::set<std::string> misses;
};

// The rows are shared by the test on the kept index and the one on the rebuilt index. Each query
// here must be one the parser accepts, even where nothing is to be found, since `found_stems`
// records a failure for a refused one; refused queries belong in `FindQuery`.
const std::vector<Case>& query_table() {
  // The date rows meet at one day: k8s-new was saved on 2026-01-05, so `after:2026-01-05` must
  // find it while `before:2026-01-05` must not. The first bound takes in its own day and the
  // second leaves it out.
  static const std::vector<Case> cases = {
      {"chinese_1_character_inside_a_run", "稳", {"sorting"}, {"luxun", "process"}},
      {"chinese_1_character_ending_a_run", "塔", {"japanese"}, {"luxun"}},
      {"chinese_2_characters_starting_a_run", "鲁迅", {"luxun"}, {"scheduler"}},
      {"chinese_2_characters_inside_a_run", "学医", {"luxun"}, {"process"}},
      {"chinese_3_characters", "调度器", {"scheduler"}, {"process"}},
      {"chinese_4_characters_inside_a_run", "基本单位", {"process"}, {"scheduler"}},
      {"chinese_across_punctuation_is_no_phrase", "单位线程", {}, {"process"}},
      {"chinese_phrase_across_punctuation", "\"基本单位，线程\"", {"process"}, {}},
      {"chinese_word_holding_punctuation", "分配的基本单位，线程是", {"process"}, {}},
      {"phrase_from_chinese_into_latin", "\"调度器 CFS\"", {"scheduler"}, {}},
      {"kana", "タワー", {"japanese"}, {}},
      {"half_width_kana", "ﾀﾜｰ", {"japanese"}, {}},
      {"hangul", "서울", {"korean"}, {}},
      {"mixed", "Linux 内核", {"scheduler"}, {"nginx", "process"}},
      {"mixed_without_space", "Docker容器", {"docker"}, {"scheduler"}},
      {"all_words_required", "nginx 重写", {"nginx-cn"}, {"nginx"}},
      {"phrase", "\"quick brown\"", {"fox-a"}, {"fox-b"}},
      {"words_in_any_order", "brown quick", {"fox-a", "fox-b"}, {}},
      {"excluded_word", "fox -lazy", {"fox-b"}, {"fox-a"}},
      {"excluded_chinese", "nginx -重写", {"nginx"}, {"nginx-cn"}},
      {"excluded_phrase", "brown -\"quick brown\"", {"fox-b"}, {"fox-a"}},
      {"site", "site:example.com nginx", {"nginx"}, {"nginx-cn"}},
      {"site_alone", "site:ja.example.jp", {"japanese"}, {"korean", "luxun"}},
      {"site_takes_subdomains", "site:csdn.net 调度器", {"scheduler"}, {}},
      {"site_is_no_substring", "site:sdn.net 调度器", {}, {"scheduler"}},
      {"title", "title:redis", {"redis"}, {"cache"}},
      {"title_phrase", "title:\"brown fox\"", {"fox-a"}, {"fox-b"}},
      {"after", "after:2026-01-01 kubernetes", {"k8s-new"}, {"k8s-old"}},
      {"after_is_inclusive", "after:2026-01-05 kubernetes", {"k8s-new"}, {"k8s-old"}},
      {"before", "before:2025-01-01 kubernetes", {"k8s-old"}, {"k8s-new"}},
      {"date_range", "after:2024-01-01 before:2026-01-05 kubernetes", {"k8s-old"}, {"k8s-new"}},
      {"full_width_query", "Ｃ＋＋", {"cpp"}, {"csharp"}},
      {"full_width_page", "cuda nvidia", {"gpu"}, {}},
      {"full_width_title", "GPU", {"gpu"}, {}},
      {"c_sharp", "c#", {"csharp"}, {"cpp"}},
      {"latin_case", "POSTGRESQL mixedcase", {"case"}, {}},
      {"latin_1_case", "CAFÉ CRÈME", {"cafe"}, {}},
      {"address_words", "goroutines", {"go"}, {}},
      {"numbers", "404", {"http"}, {"luxun"}},
      {"emoji_title", "表情", {"emoji"}, {}},
      {"pdf_alone_by_its_text", "interpreter lock", {"python-gil"}, {}},
      {"markdown_before_pdf", "borrow checker", {"rust"}, {}},
      {"html_alone_by_its_text", "zebra crossing", {"html-only"}, {}},
      {"no_hits_in_scripts", "scriptword", {}, {"html-only"}},
      {"no_hits_in_styles", "styleword", {}, {"html-only"}},
      {"no_hits_in_link_addresses", "hidden-link", {}, {"markdown-syntax"}},
      {"link_text", "官方文档", {"markdown-syntax"}, {}},
      {"saved_before_the_index", "legacy", {"legacy"}, {}},
      {"files_deleted", "ephemeral", {}, {"deleted"}},
      // What an engine would take for its own syntax is text.
      {"near_is_a_word", "NEAR", {"syntax"}, {"fox-a"}},
      {"near_call", "NEAR(quick brown)", {}, {"fox-a"}},
      {"or_is_a_word", "quick OR zebra", {}, {"fox-a", "html-only"}},
      {"not_is_a_word", "quick NOT lazy", {}, {"fox-a", "fox-b"}},
      {"star", "fox*", {"fox-a", "fox-b"}, {}},
      {"caret", "^quick", {"fox-a", "fox-b"}, {}},
      {"column_name", "body:zebra", {}, {"html-only"}},
      {"unbalanced_quote", "\"lazy dog", {"fox-a"}, {"fox-b"}},
      {"quote_inside_word", "qu\"otes", {}, {"syntax"}},
      {"sql", "'; DROP TABLE pages; --", {"syntax"}, {"fox-a"}},
      {"braces", "{title}: fox", {}, {"fox-a"}},
      {"very_long_word", std::string(10000, 'q'), {}, {"fox-a"}},
      {"very_long_query", "quick " + std::string(9994, 'x'), {}, {"fox-a"}},
  };
  return cases;
}

// The stems of the pages found for `query`.
std::vector<std::string> found_stems(const fs::path& output_dir, const std::string& query) {
  const auto parsed = parse_archive_query(query);
  // The parser answers with either a query or the text of a problem. Without the recorded failure,
  // a refused query would look like one without hits, and rows that only list misses would pass.
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << "refused: " << *problem;
    return {};
  }
  std::vector<std::string> stems;
  // The limit of 100 is well above the 30 fixture pages, so a page absent from the result was not
  // found, rather than cut off.
  for (const ArchiveHit& found :
       find_in_archive(output_dir, std::get<ArchiveQuery>(parsed), 100, nullptr)) {
    // A page's files differ only in their extension, so the first of them gives the stem whichever
    // formats are present. This relies on each hit having at least one file.
    stems.push_back(found.page.files.front().stem().string());
  }
  return stems;
}

// Each test gets a fixture of its own and so builds the archive anew, which lets tests delete page
// files or overwrite the index without disturbing the others.
class FindTable : public ::testing::Test {
 protected:
  // The archive as saving leaves it: the legacy page's files were there before any index,
  // every other page was indexed as it was saved, and the deleted page's files went later.
  FindTable() {
    output = dir.path() / "CSDN";
    fs::create_directories(output);
    for (const FixturePage& page : fixture_pages()) {
      write_fixture_page(output, page);
      // No call announces the legacy page, so the table's hit for it has to come from its file in
      // the folder.
      if (page.stem != "legacy") index_saved_page(output, page.stem, fail_on_notice);
    }
    // This must follow the loop: the page has been indexed by then, and nothing tells the index
    // that its files went. Removing a name that was not written does no harm, as `fs::remove` just
    // returns false.
    for (const std::string& name : page_file_names("deleted")) fs::remove(output / name);
  }

  // Turns a notice into a test failure, for the calls that should have nothing to report. The
  // failure is not fatal, so the test goes on and shows its other results too.
  static void fail_on_notice(const std::string& line) { ADD_FAILURE() << line; }

  TempDir dir;
  fs::path output;
};

TEST_F(FindTable, EachQueryFindsItsPagesAndNoneItMustNot) {
  for (const Case& c : query_table()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> found = found_stems(output, c.query);
    // Order and further hits are left open here; only presence counts.
    for (const std::string& stem : c.finds)
      EXPECT_NE(std::find(found.begin(), found.end(), stem), found.end()) << stem;
    for (const std::string& stem : c.misses)
      EXPECT_EQ(std::find(found.begin(), found.end(), stem), found.end()) << stem;
  }
}

// The index built by `index` from the files alone answers every query as the one kept while
// saving did, in the same order.
TEST_F(FindTable, AnIndexRebuiltFromTheFilesAnswersAsTheOneKeptWhileSaving) {
  // The copy lies beside the archive and not inside it, so the loop below does not walk into its
  // own target.
  const fs::path rebuilt = dir.path() / "rebuilt";
  fs::create_directories(rebuilt);
  // Names that begin with a dot stay behind, so that only the saved pages are there to build from.
  for (const auto& entry : fs::directory_iterator(output))
    if (!entry.path().filename().string().starts_with(".")) fs::copy(entry.path(), rebuilt);
  // The legacy page counts here like the rest, since its PDF is copied: 30 fixture pages less the
  // deleted one make 29.
  const RebuildCount count = rebuild_archive_index(rebuilt, fail_on_notice);
  EXPECT_EQ(count.pages, fixture_pages().size() - 1);  // all but the deleted page
  for (const Case& c : query_table()) {
    SCOPED_TRACE(c.name);
    // Comparing the whole lists also covers the ranking and the pages that a row names in neither
    // set.
    EXPECT_EQ(found_stems(rebuilt, c.query), found_stems(output, c.query));
  }
}

TEST_F(FindTable, ResultsAreBestFirstWithTheirDetailsAndTheFilesThatAreThere) {
  // `std::get` throws if the query was refused, which fails the test at this point.
  const auto query = std::get<ArchiveQuery>(parse_archive_query("nginx"));
  const std::vector<ArchiveHit> found = find_in_archive(output, query, 10, fail_on_notice);
  // Fatal, because the lines below index into the result. Only nginx and nginx-cn hold the word.
  ASSERT_EQ(found.size(), 2u);
  // The word in the title counts most.
  EXPECT_EQ(found[0].page.title, "Nginx rewrite rules explained");
  EXPECT_EQ(found[0].page.site, "www.example.com");
  EXPECT_EQ(found[0].page.url, "https://www.example.com/nginx/rewrite");
  EXPECT_EQ(found[0].page.saved, "2025-11-02T08:00:00+00:00");
  EXPECT_EQ(found[0].page.files, std::vector<fs::path>{output / "nginx.md"});
  // The bytes 1 and 2 enclose the matched word in a snippet. The query was in lower case, yet the
  // snippet keeps the page's own capital.
  EXPECT_NE(found[0].snippet.find("\x01Nginx\x02"), std::string::npos) << found[0].snippet;
  EXPECT_EQ(found[0].snippet.find('\n'), std::string::npos);

  // The scheduler's PDF went: its other files are still listed.
  fs::remove(output / "scheduler.html");
  // The scheduler page was written as Markdown and HTML. With the HTML removed and nothing indexed
  // again, the hit must list the Markdown file alone, so the list has to follow what is on disk
  // when the query runs.
  const auto scheduler = std::get<ArchiveQuery>(parse_archive_query("调度器"));
  const std::vector<ArchiveHit> left = find_in_archive(output, scheduler, 10, fail_on_notice);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].page.files, std::vector<fs::path>{output / "scheduler.md"});
  EXPECT_NE(left[0].snippet.find("\x01调度器\x02"), std::string::npos) << left[0].snippet;

  // Fifteen pages with files come from blog.csdn.net, so exactly 3 hits show that the limit cuts
  // the list.
  EXPECT_EQ(find_in_archive(output, std::get<ArchiveQuery>(parse_archive_query("site:csdn.net")), 3,
                            fail_on_notice)
                .size(),
            3u);
}

// The order follows the saved dates: the scheduler page of 2026-03-16 comes first, a day after
// luxun, and the legacy page of 2023-03-03 last. The legacy page exists only as a PDF, so its
// title and date can only come from the PDF's own information.
TEST_F(FindTable, TheListOfEveryPageIsNewestFirstWithoutThoseWhoseFilesAreGone) {
  const std::vector<IndexedPage> pages = archive_pages_newest_first(output, fail_on_notice);
  ASSERT_EQ(pages.size(), fixture_pages().size() - 1);
  EXPECT_EQ(pages.front().title, "Linux 内核调度器详解");
  EXPECT_EQ(pages.back().title, "Legacy archive page");
  // Starts at 1 because the title of the first page was compared above.
  for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_NE(pages[i].title, "已删除的网页");
}

// Needs no archive, as the parser alone decides. It only checks that a problem text comes back,
// leaving its wording free.
TEST(FindQuery, RefusesWhatIsNoQuery) {
  const struct {
    const char* name;
    std::string query;
  } cases[] = {
      {"empty", ""},
      {"blank", " \t "},
      {"signs_only", "* ^ \" - ()"},
      {"excluded_only", "-nginx"},
      {"not_a_date", "after:yesterday nginx"},
      {"no_such_day", "before:2026-02-30 nginx"},
      {"empty_site", "site: nginx"},
      {"too_many_words", std::string(20000, 'x')
                             .replace(1, 1, " ")
                             .insert(0,
                                     []() {
                                       // Makes "w0 w1 ... w1199 ", which is put in front of an x,
                                       // a space and 19998 more x's: 1202 words in all.
                                       std::string words;
                                       for (int i = 0; i < 1200; ++i)
                                         words += "w" + std::to_string(i) + " ";
                                       return words;
                                     }())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_archive_query(c.query)));
  }
}

// A file in the index's place that is not one is set aside, said once, and the index built
// again from the files: the query is answered.
TEST_F(FindTable, ADamagedIndexIsSetAsideAndBuiltAgain) {
  const fs::path index_file = output / std::string(kIndexFileName);
  // The second damage begins with the 16 bytes that open every SQLite file, 15 characters and a
  // NUL, so it only shows itself as no database further in. The NUL is added as a string of its
  // own because a literal converted to `std::string` would end there.
  for (const std::string& damage :
       {std::string("not a database at all"),
        std::string("SQLite format 3") + std::string(1, '\0') + std::string(5000, '\x7f')}) {
    SCOPED_TRACE(damage.substr(0, 10));
    // Replaces the index that the fixture built; the page files stay as they are, so everything
    // can be built again from them. In the second round the first round's `.damaged` file already
    // holds that name.
    write_file(index_file, damage);
    std::vector<std::string> notices;
    const auto query = std::get<ArchiveQuery>(parse_archive_query("鲁迅"));
    // A notice is expected here, so it is collected instead of failing the test.
    const auto found = find_in_archive(output, query, 10,
                                       [&](const std::string& line) { notices.push_back(line); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(fs::exists(output / (std::string(kIndexFileName) + ".damaged")));
  }
}

}  // namespace

}  // namespace varrowen
