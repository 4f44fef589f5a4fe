// What keeping the source costs: writing the document information against saving the article
// fixture, reading the addresses of 1,000 saved PDFs for --skip-saved, and binding a book of
// 50 articles (time and peak memory).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/part_file.h"
#include "engine/converter_style.h"
#include "pdf/book.h"
#include "pdf/provenance.h"
#include "pdf/saved_sources.h"
#include "saver/converter.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr int kPageRuns = 8;
constexpr int kInfoRuns = 40;
constexpr int kSavedPdfs = 1000;
constexpr int kBookArticles = 50;

// ru_maxrss is a high-water mark, in KiB on Linux: it never falls when memory is freed, so a
// reading covers everything this process has done up to then.
long peak_kib_self() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  FixtureServer server(FixtureServer::Scheme::http);
  FixtureReply article;
  article.body = file_bytes(fs::path(VARROWEN_PDF_FIXTURES) / "current_article.html");
  server.serve("/pdf/current_article.html", article);
  const std::string url = server.base_url() + "/pdf/current_article.html";
  const std::string title = "归档性能测试：文章标题";
  TempDir work;
  EngineSetup settings;
  // Nothing here creates this folder, so no converter can be found in it.
  settings.search_dir = work.path() / "no-stand-in";

  std::printf("archive bench: article fixture %s, converter %s\n", url.c_str(),
              converter_on_path().c_str());
  std::printf("load before: %s\n", load_average().c_str());

  // 1. A page's whole save (converter, information, sync, rename) against the information.
  std::vector<double> saves;
  convert_page(settings, url, work.path(), "warm.pdf", title);  // fonts and libraries read once
  for (int i = 0; i < kPageRuns; ++i) {
    const auto start = Clock::now();
    if (!convert_page(settings, url, work.path(), "page.pdf", title)) std::printf("not saved\n");
    saves.push_back(seconds_since(start));
  }
  // This one PDF is the input of all the write_provenance calls below, so their times hold no
  // converter work. Without it nothing further can be measured, hence the early return of 1.
  const fs::path raw = work.path() / "raw.pdf";
  const ConverterStyleFile style(settings.pdf.style_sheet);
  if (!run_converter_alone(converter_on_path(), settings.pdf, style.path(), url, raw)) {
    std::printf("the converter wrote no PDF\n");
    return 1;
  }
  std::vector<double> writes, written_and_synced;
  for (int i = 0; i < kInfoRuns; ++i) {
    PartFile part(work.path() / "stamped.pdf");
    // Both samples count from this start: the first is read before commit(), the second after it,
    // so the second includes the first. Medians of 3 ms and 10 ms would mean that about 7 ms went
    // on the commit.
    auto start = Clock::now();
    write_provenance(raw, part.path(),
                     {title, url, std::chrono::system_clock::now(), std::nullopt});
    writes.push_back(seconds_since(start));
    part.commit();
    written_and_synced.push_back(seconds_since(start));
  }
  const Figures save = figures_of(saves), write = figures_of(writes),
                synced = figures_of(written_and_synced);
  std::printf(
      "page saved (converter + information + sync + rename): median %.3f s (%d runs), "
      "the converter's PDF %ju bytes\n",
      save.median, kPageRuns, static_cast<std::uintmax_t>(fs::file_size(raw)));
  std::printf("information written: median %.2f ms, %.2f ms with its sync and rename (%d runs)\n",
              write.median * 1000, synced.median * 1000, kInfoRuns);
  // Both medians are in seconds, so the ratio needs no conversion: 0.004 s of writing against a
  // save of 0.8 s prints as 0.50 %.
  std::printf("  share of a page's save: %.2f %% (%.2f %% with sync) (target <= 5 %%)\n",
              100 * write.median / save.median, 100 * synced.median / save.median);

  // 2. --skip-saved: the addresses of 1,000 saved articles in the output folder.
  const fs::path folder = work.path() / "CSDN";
  fs::create_directory(folder);
  // The number goes into the file name, the title and the address, from ?n=0 to ?n=999, so no two
  // files share an address and the count found can be held against kSavedPdfs.
  for (int i = 0; i < kSavedPdfs; ++i) {
    write_provenance(raw, folder / ("文章 " + std::to_string(i) + ".pdf"),
                     {title + std::to_string(i), url + "?n=" + std::to_string(i),
                      std::chrono::system_clock::now(), std::nullopt});
  }
  std::vector<double> scans;
  std::size_t found = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    found = read_saved_sources(folder).size();
    scans.push_back(seconds_since(start));
  }
  std::printf(
      "--skip-saved reading %d PDFs: median %.3f s, best %.3f s, %zu addresses "
      "(target < 1 s; the files in the page cache)\n",
      kSavedPdfs, figures_of(scans).median, *std::min_element(scans.begin(), scans.end()), found);

  // 3. A book of 50 articles, in a child so that its peak memory is its own.
  std::vector<BookArticle> articles;
  // These are the first 50 files written for part 2, so that part has to run first and
  // kBookArticles must not exceed kSavedPdfs.
  for (int i = 0; i < kBookArticles; ++i)
    articles.push_back({folder / ("文章 " + std::to_string(i) + ".pdf"), "第" + std::to_string(i)});
  // Read before the fork, because the child starts out with this process's memory and its peak
  // includes what it inherits. Printed beside the child's peak, it shows how much the book itself
  // added.
  const long before_kib = peak_kib_self();
  // Text still in the stdio buffer would be copied into the child by fork and printed a second
  // time by the child's own flush.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const auto start = Clock::now();
    const std::size_t pages =
        write_book(articles, work.path(), "合集.pdf", "合集", std::chrono::system_clock::now());
    std::printf("book of %d articles: %.3f s, %zu pages, %ju bytes\n", kBookArticles,
                seconds_since(start), pages,
                static_cast<std::uintmax_t>(fs::file_size(work.path() / "合集.pdf")));
    std::fflush(stdout);
    // _exit leaves without running destructors or flushing stdio, hence the flush just before. The
    // child's copies of the server and the temporary folder are therefore not torn down while the
    // parent still holds the real ones.
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest peak among
  // all children waited for so far.
  wait4(child, &status, 0, &usage);
  std::printf(
      "  peak resident memory of the book's process: %ld MiB (%ld MiB of it before the "
      "book, inherited)\n",
      usage.ru_maxrss / 1024, before_kib / 1024);
  std::printf("load after: %s\n", load_average().c_str());
  // An exception from write_book is caught nowhere, so it ends the child by a signal; WIFEXITED is
  // then false and the bench returns 1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
