// The archive's index on a synthetic archive of 10,000 articles made of the fixture archive's
// texts (Chinese, English, mixed): the indexing cost per page beside a page's save time, the
// index's size beside the text it holds, `varrowen index` and `varrowen find` as whole
// processes. Figures only; targets are printed beside them.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_find.h"
#include "bench_support.h"
#include "commands/page_saver.h"
#include "core/program_files.h"
#include "fixture_archive.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

constexpr int kArticles = 10000;
constexpr int kFindRuns = 7;

// Runs the executable in `cwd` with standard output to /dev/null; its wall time in seconds.
double run_quietly(const std::vector<std::string>& args, const fs::path& cwd) {
  std::fflush(stdout);  // the child's freopen would write what is buffered once more
  const auto start = bench::Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return bench::seconds_since(start);
}

// An article of the synthetic archive: a few of the fixture texts, each with its own number,
// so that words are shared among many pages and each page has words of its own.
FixturePage synthetic_article(int n, std::mt19937& random) {
  const auto& texts = fixture_pages();
  std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
  const FixturePage& base = texts[pick(random)];
  FixturePage page = base;
  page.stem = "article-" + std::to_string(n);
  page.title = base.title + " " + std::to_string(n);
  page.url = "https://blog.csdn.net/u" + std::to_string(n % 97) + "/article/details/" +
             std::to_string(100000 + n);
  page.markdown = true;
  page.html = false;
  page.pdf = false;
  page.text.clear();
  for (int paragraph = 0; paragraph < 24; ++paragraph) {
    const FixturePage& source = texts[pick(random)];
    page.text += source.title + "。" + source.text + " 第" + std::to_string(n) + "篇 item" +
                 std::to_string(n * 31 + paragraph) + "\n\n";
  }
  return page;
}

void print_find_figures(const fs::path& work, const std::string& executable) {
  const std::vector<std::string> queries = {"鲁迅",
                                            "稳",
                                            "基本单位",
                                            "Linux 内核",
                                            "\"quick brown\"",
                                            "fox -lazy",
                                            "site:csdn.net nginx",
                                            "title:redis",
                                            "after:2026-01-01 kubernetes",
                                            "Ｃ＋＋",
                                            "NEAR(quick brown)",
                                            "第5000篇",
                                            std::string(10000, 'q')};
  std::printf("\nfind, whole process, median of %d runs (target <= 100 ms):\n", kFindRuns);
  for (const std::string& query : queries) {
    std::vector<double> runs;
    for (int i = 0; i < kFindRuns; ++i)
      runs.push_back(run_quietly({executable, "find", "--limit", "20", query}, work));
    const std::string shown =
        query.size() > 40 ? query.substr(0, 10) + "…(10,000 characters)" : query;
    std::printf("  %-36s %7.1f ms\n", shown.c_str(), bench::figures_of(runs).median * 1000);
  }
}

// One real save of a loopback article by the converter on the PATH, against the index's part
// of it (its PDF's text read through poppler and put in).
void print_save_share() {
  bench::Setup setup;
  const std::string url = setup.serve_article("/bench-article", "索引成本测试", 24);
  std::vector<double> saves;
  std::vector<double> indexing;
  for (int run = 0; run < 5; ++run) {
    {
      bench::QuietStdout quiet;
      CommandContext ctx(*setup.app, setup.pane, setup.entries);
      const auto start = bench::Clock::now();
      down(ctx, url, MayBeLocal::yes);
      saves.push_back(bench::seconds_since(start));
    }
    const auto start = bench::Clock::now();
    index_saved_page(setup.app->output_dir(), "索引成本测试", nullptr);
    indexing.push_back(bench::seconds_since(start));
  }
  const double save = bench::figures_of(saves).median;
  const double index = bench::figures_of(indexing).median;
  std::printf(
      "\na page saved as PDF by the converter: %.0f ms; indexing it (PDF text through "
      "poppler): %.1f ms = %.2f %% of the save (target <= 3 %%)\n",
      save * 1000, index * 1000, 100 * index / save);
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  TempDir dir;
  const fs::path output = dir.path() / std::string(kOutputDirName);
  fs::create_directories(output);
  std::mt19937 random(20260315);
  std::uintmax_t text_bytes = 0;
  double writing = 0;
  double indexing = 0;
  for (int n = 0; n < kArticles; ++n) {
    const FixturePage page = synthetic_article(n, random);
    text_bytes += page.title.size() + page.text.size() + page.url.size();
    auto start = bench::Clock::now();
    write_fixture_page(output, page);
    writing += bench::seconds_since(start);
    start = bench::Clock::now();
    index_saved_page(output, page.stem, [](const std::string& line) { std::puts(line.c_str()); });
    indexing += bench::seconds_since(start);
  }
  const auto index_file = output / std::string(kIndexFileName);
  std::printf("%d Markdown articles, %.1f MB of text\n", kArticles,
              static_cast<double>(text_bytes) / 1e6);
  std::printf("indexed as each was saved: %.2f ms per page (the file written: %.2f ms)\n",
              indexing * 1000 / kArticles, writing * 1000 / kArticles);
  // The log folded into the file, as the last run's close does.
  {
    ArchiveIndex index(output, nullptr);
    execute_sql(index.db(), "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  const auto size = fs::file_size(index_file);
  std::printf("index file: %.1f MB = %.2f x the text it holds (target <= 2 x)\n",
              static_cast<double>(size) / 1e6,
              static_cast<double>(size) / static_cast<double>(text_bytes));
  {
    // The two parts: the texts, compressed (the synthetic articles repeat their paragraphs, so
    // they compress better than real ones), and the words' index with the rest.
    ArchiveIndex index(output, nullptr);
    SqliteStatement stored(index.db(), "SELECT sum(length(body)) FROM pages");
    stored.step();
    const auto texts = static_cast<double>(stored.number(0));
    std::printf("  of it the texts, compressed: %.1f MB (%.2f x the text); the rest: %.2f x\n",
                texts / 1e6, texts / static_cast<double>(text_bytes),
                (static_cast<double>(size) - texts) / static_cast<double>(text_bytes));
  }

  const double rebuild = run_quietly({VARROWEN_EXECUTABLE, "index"}, dir.path());
  std::printf("varrowen index (every page read again): %.1f s (target <= 60 s)\n", rebuild);
  std::printf("index file after it (merged, vacuumed): %.1f MB = %.2f x the text\n",
              static_cast<double>(fs::file_size(index_file)) / 1e6,
              static_cast<double>(fs::file_size(index_file)) / static_cast<double>(text_bytes));

  print_find_figures(dir.path(), VARROWEN_EXECUTABLE);
  print_save_share();
  return 0;
}
