#include "commands/batch_save.h"

#include <map>
#include <set>
#include <thread>

#include "commands/archive_page_update.h"
#include "commands/batch_book.h"
#include "commands/page_saver.h"
#include "commands/saved_formats.h"
#include "core/echo.h"
#include "pdf/saved_sources.h"
#include "search/link_collector.h"

namespace varrowen {

namespace {

// The pages of this batch that go into its book: in batch order, each file once (a page found
// twice, or two pages of one title, share a file). A page saved in this batch brings its
// capture, a chapter of the EPUB book; one skipped as saved has none.
class BookPages {
 public:
  // The chapters wait in memory until the book is made: past this many bytes in all, a
  // chapter keeps its text, and its images stay links to the web.
  static constexpr std::size_t kHeldBytes = std::size_t{1} << 30;

  void add(const std::filesystem::path& file, const std::string& title,
           CapturedPage* chapter = nullptr) {
    if (!files_.insert(file).second) return;
    articles_.push_back({file, title});
    if (chapter == nullptr || chapter->html.empty()) return;
    held_ += chapter->html.size();
    for (const CapturedImage& image : chapter->images) held_ += image.bytes.size();
    if (held_ > kHeldBytes) {
      for (const CapturedImage& image : chapter->images) held_ -= image.bytes.size();
      chapter->images.clear();
    }
    chapters_.push_back(std::move(*chapter));
  }
  const std::vector<BookArticle>& articles() const { return articles_; }
  const std::vector<CapturedPage>& chapters() const { return chapters_; }

 private:
  std::set<std::filesystem::path> files_;
  std::vector<BookArticle> articles_;
  std::vector<CapturedPage> chapters_;
  std::size_t held_ = 0;
};

// The line for a page whose address a PDF in the output folder records: nothing is fetched.
void skip_saved_page(CommandContext& ctx, const SavedSource& saved) {
  const std::string title =
      saved.title.empty() ? saved.file.stem().string() : saved.title;  // a Title left empty
  echo("**【" + title + "】已转存，跳过。");
  ctx.pane.append("****【" + title + "】已转存，跳过。\n");
  ctx.pane.scroll_to_end();
}

}  // namespace

Outcome down_x(CommandContext& ctx) {
  const std::vector<FoundPage> text_list = collect_links(ctx.pane, ctx.entries, ctx.search());
  if (text_list.empty()) {
    ctx.pane.append("========没有可转存网页========\n");
    return Outcome::done;
  }
  const std::string keyword = ctx.entries.keyword();
  const std::string count = std::to_string(text_list.size());
  echo("====共有" + count + "个网页开始转存：====");
  ctx.pane.append("========共有" + count + "个网页开始转存：========\n");
  if (ctx.progress) ctx.progress->found(text_list.size());
  // The PDFs are the record of what is saved: each names its address in its information.
  // Without the PDF asked for, no page is skipped.
  const OutputFormats& formats = ctx.engines.settings().formats;
  const bool skip_saved = ctx.batch.skip_saved && formats.pdf;
  std::map<std::string, SavedSource> saved;
  if (skip_saved) saved = read_saved_sources(ctx.app.output_dir());
  BookPages book;
  const bool epub_book = ctx.batch.book && formats.epub;
  Outcome outcome = Outcome::done;
  bool saved_any = false;
  for (size_t n = 1; n <= text_list.size(); ++n) {
    const std::string& url = text_list[n - 1].url;
    ctx.pane.append(std::to_string(n) + ":");
    if (ctx.progress) ctx.progress->working_on(url);
    if (const auto found = saved.find(url);
        found != saved.end() && other_formats_saved(found->second, url, formats)) {
      skip_saved_page(ctx, found->second);
      book.add(found->second.file, found->second.title);
      if (ctx.progress) ctx.progress->finished(n);
      continue;  // no request was made, so there is nothing to pause for
    }
    SavedPage page;
    outcome = worse(outcome, down(ctx, url, text_list[n - 1].may_be_local, &page));
    if (!page.file.empty()) {
      saved_any = true;
      if (skip_saved) saved.insert_or_assign(url, SavedSource{page.file, page.title});
      book.add(page.file, page.title, epub_book ? &page.captured : nullptr);
    }
    if (ctx.progress) ctx.progress->finished(n);
    ctx.app.pause(ctx.app.batch_pause);
  }
  const std::string summary = "========共有【" + std::to_string(ctx.app.failures.count()) +
                              "】个网页未下载成功，具体请看“" + std::string(kOutputDirName) +
                              "”文件夹下的“" + std::string(kFailureListName) + "”。=========";
  echo(summary);
  ctx.pane.append(summary + "\n");
  if (ctx.batch.book) {
    outcome = worse(outcome, make_batch_book(ctx, keyword, book.articles(),
                                             epub_book ? &book.chapters() : nullptr));
  }
  if (saved_any) update_archive_page(ctx.app.output_dir(), say_on_standard_error);
  return outcome;
}

}  // namespace varrowen
