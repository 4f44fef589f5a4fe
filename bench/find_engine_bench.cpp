// The two search engines Debian packages for this, on the same synthetic articles: SQLite FTS5
// with the archive's word breaking (Chinese in overlapping pairs) as the index keeps it, and
// Xapian with its CJK n-grams (TermGenerator and QueryParser with FLAG_CJK_NGRAM). Indexing
// time per page, the size on disk, and the time of each query in process. Built only where
// libxapian-dev is installed; the program does not use Xapian.
#include <xapian.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_find.h"
#include "bench_support.h"
#include "core/program_files.h"
#include "fixture_archive.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

constexpr int kArticles = 10000;
constexpr int kQueryRuns = 20;

// Sums regular files only, through every subfolder. Call it once the database has been closed, so
// that the figure covers what was flushed to disk.
std::uintmax_t folder_bytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// The fixed seed makes the corpus repeatable from run to run. Each article takes 25 draws: one for
// its title and saved time, and one for each of its 24 paragraphs.
std::vector<SavedPageRecord> synthetic_pages() {
  const auto& texts = fixture_pages();
  std::mt19937 random(20260315);
  // Both bounds are inclusive, hence the minus one; with no fixture pages it would wrap around, so
  // at least one is required.
  std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
  std::vector<SavedPageRecord> pages;
  for (int n = 0; n < kArticles; ++n) {
    SavedPageRecord page;
    const FixturePage& base = texts[pick(random)];
    page.stem = "article-" + std::to_string(n);
    page.title = base.title + " " + std::to_string(n);
    page.url = "https://blog.csdn.net/u/article/details/" + std::to_string(100000 + n);
    page.site = "blog.csdn.net";
    page.saved = base.saved;
    page.files = {page.stem + ".md"};
    for (int paragraph = 0; paragraph < 24; ++paragraph) {
      const FixturePage& source = texts[pick(random)];
      // The closing marker carries the article's own number, which gives a query such as 第5000篇
      // one article to single out.
      page.text += source.title + "。" + source.text + " 第" + std::to_string(n) + "篇\n\n";
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// The last query needs kArticles above 5000, or no article carries its marker.
const std::vector<std::string> kQueries = {
    "鲁迅", "稳", "基本单位", "Linux 内核", "quick brown", "nginx rewrite", "第5000篇"};

void sqlite_figures(const std::vector<SavedPageRecord>& pages, std::uintmax_t text_bytes) {
  TempDir dir;
  auto start = bench::Clock::now();
  {
    ArchiveIndex index(dir.path(), nullptr);
    for (const SavedPageRecord& page : pages) index.put(page);
    // Moves the write-ahead log into the database file and empties the log, so that folder_bytes
    // does not count the same pages twice.
    execute_sql(index.db(), "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  // The index went out of scope just above, so the time includes its opening, the checkpoint and
  // its closing. 50 s in all would print as 5 ms per page.
  const double indexing = bench::seconds_since(start);
  std::printf("SQLite FTS5: %.3f ms per page (a transaction each), %.1f MB on disk = %.2f x text\n",
              indexing * 1000 / kArticles, static_cast<double>(folder_bytes(dir.path())) / 1e6,
              static_cast<double>(folder_bytes(dir.path())) / static_cast<double>(text_bytes));
  ArchiveIndex index(dir.path(), nullptr);
  for (const std::string& text : kQueries) {
    // Parsed once, outside the timed loop; std::get throws if the parser returned its other
    // alternative.
    const auto query = std::get<ArchiveQuery>(parse_archive_query(text));
    std::vector<double> runs;
    std::size_t found = 0;
    for (int i = 0; i < kQueryRuns; ++i) {
      // Each run prepares, binds and steps a new statement, so preparation is part of the figure.
      start = bench::Clock::now();
      // find_pages' query without its look at the files, which these pages have none of.
      SqliteStatement statement(index.db(),
                                "SELECT rowid, snippet(page_words, -1, char(1), char(2), '…', 24) "
                                "FROM page_words WHERE page_words MATCH ?1 ORDER BY rank LIMIT 20");
      statement.bind(1, query.match_expression());
      // Reset for each run, so the count printed is that of one run, at most 20, and not a sum
      // over all of them.
      found = 0;
      while (statement.step()) ++found;
      runs.push_back(bench::seconds_since(start));
    }
    std::printf("  %-16s %6.2f ms (%zu shown)\n", text.c_str(),
                bench::figures_of(runs).median * 1000, found);
  }
}

void xapian_figures(const std::vector<SavedPageRecord>& pages, std::uintmax_t text_bytes) {
  TempDir dir;
  const std::string path = (dir.path() / "xapian").string();
  auto start = bench::Clock::now();
  {
    Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OPEN);
    Xapian::TermGenerator terms;
    // The query parser below must be given the same flag, or Chinese queries would be split into
    // terms the index does not hold.
    terms.set_flags(Xapian::TermGenerator::FLAG_CJK_NGRAM);
    for (const SavedPageRecord& page : pages) {
      Xapian::Document doc;
      terms.set_document(doc);
      // Title words go in twice, under the prefix S and then without one. The parser is given no
      // prefix, so these queries match the second set, while both add to time and size.
      terms.index_text(page.title, 10, "S");
      terms.index_text(page.title, 10);
      // Leaves a gap in positions, so that a phrase cannot match across the end of the title and
      // the start of the text.
      terms.increase_termpos();
      terms.index_text(page.text);
      doc.set_data(page.text);  // kept for snippets, as the FTS5 pages table keeps it
      db.replace_document("Q" + page.stem, doc);
      db.commit();  // a transaction per page, as saving does
    }
  }
  const double indexing = bench::seconds_since(start);
  std::printf(
      "Xapian (FLAG_CJK_NGRAM): %.3f ms per page (a commit each), %.1f MB on disk = %.2f x text\n",
      indexing * 1000 / kArticles, static_cast<double>(folder_bytes(dir.path())) / 1e6,
      static_cast<double>(folder_bytes(dir.path())) / static_cast<double>(text_bytes));
  Xapian::Database db(path);
  Xapian::QueryParser parser;
  parser.set_database(db);
  // Xapian's default is OR, under which "quick brown" would also match pages with just one of the
  // words.
  parser.set_default_op(Xapian::Query::OP_AND);
  for (const std::string& text : kQueries) {
    std::vector<double> runs;
    std::size_t found = 0;
    for (int i = 0; i < kQueryRuns; ++i) {
      start = bench::Clock::now();
      Xapian::Enquire enquire(db);
      // Parsing is inside the timed part here. The flags given replace the default set, so boolean
      // operators and +/- are not interpreted.
      enquire.set_query(parser.parse_query(
          text, Xapian::QueryParser::FLAG_CJK_NGRAM | Xapian::QueryParser::FLAG_PHRASE));
      const Xapian::MSet matches = enquire.get_mset(0, 20);
      // The snippets are discarded; fetching each document's text and building them is the work to
      // be timed, as FTS5 does within its query.
      for (auto it = matches.begin(); it != matches.end(); ++it)
        (void)matches.snippet(it.get_document().get_data(), 200);
      found = matches.size();
      runs.push_back(bench::seconds_since(start));
    }
    std::printf("  %-16s %6.2f ms (%zu shown)\n", text.c_str(),
                bench::figures_of(runs).median * 1000, found);
  }
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  const std::vector<SavedPageRecord> pages = synthetic_pages();
  std::uintmax_t text_bytes = 0;
  // Sizes are UTF-8 bytes, so most Chinese characters count as three. Both engines' disk ratios
  // divide by this sum.
  for (const SavedPageRecord& page : pages) text_bytes += page.title.size() + page.text.size();
  std::printf(
      "%d articles, %.1f MB of text; queries in process, median of %d runs, top 20 "
      "with snippets\n",
      kArticles, static_cast<double>(text_bytes) / 1e6, kQueryRuns);
  sqlite_figures(pages, text_bytes);
  xapian_figures(pages, text_bytes);
  return 0;
}
