/*
 * Binds a batch's pages into a PDF book, an EPUB book or both. make_batch_book picks which to
 * make, the PDF first; a failure that a maker reports becomes Outcome::missed with one closing
 * line on the pane and its cause on standard error, so a failed PDF does not keep the EPUB from
 * being tried.
 */
#include "commands/batch_book.h"

#include <cstdio>

#include "core/echo.h"
#include "formats/epub_book.h"
#include "formats/pandoc.h"
#include "process/resource_watch.h"
#include "saver/file_name.h"

namespace varrowen {

namespace {

Outcome last_line(CommandContext& ctx, const std::string& line, Outcome outcome) {
  echo(line);
  ctx.pane.append(line + "\n");
  ctx.pane.scroll_to_end();
  return outcome;
}

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The EPUB of the pages saved in this batch; `pages` is how many the PDF book holds.
Outcome make_epub_book(CommandContext& ctx, const std::string& title,
                       const std::vector<CapturedPage>& chapters, std::size_t pages) {
  // The PDF's name with its extension swapped, so that both books share one name: "x（合集）.pdf"
  // gives "x（合集）.epub". stem() drops the last extension alone, so a dot inside the title stays.
  const std::string file_name =
      std::filesystem::path(pdf_file_name(title)).stem().string() + ".epub";
  // Happens when every page was skipped as saved: there are articles for a PDF book, but no
  // chapters.
  if (chapters.empty())
    return last_line(ctx, "========没有本次转存的网页，未制作合集“" + file_name + "”。========",
                     Outcome::missed);
  FormatWritten written;
  if (const auto program = find_pandoc()) {
    const EngineSetup& settings = ctx.engines.settings();
    const Pandoc pandoc{*program, settings.engine.time_limit, resource_limits(settings.engine)};
    written = write_epub(chapters, title, ctx.app.output_dir(), file_name, pandoc);
  } else {
    written.problem = "pandoc not found";
  }
  if (!written.written) {
    say("book: making \"" + file_name + "\" failed: " + written.problem + "\n");
    return last_line(ctx, "========合集“" + file_name + "”制作失败。========", Outcome::missed);
  }
  if (!written.image_note.empty()) say("book: \"" + file_name + "\": " + written.image_note + "\n");
  // With 10 pages in the batch and 7 chapters, the line names 7 and then adds that 3 were left
  // out.
  std::string line =
      "========合集“" + file_name + "”已保存：【" + std::to_string(chapters.size()) + "】个网页";
  // A page skipped as saved was not loaded: there is nothing to make its chapter of.
  if (chapters.size() < pages)
    line += "（跳过的" + std::to_string(pages - chapters.size()) + "个已转存网页不在其中）";
  return last_line(ctx, line + "。========", Outcome::done);
}

Outcome make_pdf_book(CommandContext& ctx, const std::string& title,
                      const std::vector<BookArticle>& articles) {
  const std::string file_name = pdf_file_name(title);
  try {
    // write_book returns the length of the finished book, which the line gives beside the number
    // of articles: 3 articles may fill 40 pages.
    const std::size_t pages = write_book(articles, ctx.app.output_dir(), file_name, title,
                                         std::chrono::system_clock::now());
    return last_line(ctx,
                     "========合集“" + file_name + "”已保存：【" + std::to_string(articles.size()) +
                         "】个网页，共" + std::to_string(pages) + "页。========",
                     Outcome::done);
  } catch (const std::exception& error) {
    const std::string cause = "book: making \"" + file_name + "\" failed: " + error.what() + "\n";
    std::fwrite(cause.data(), 1, cause.size(), stderr);
    return last_line(ctx, "========合集“" + file_name + "”制作失败。========", Outcome::missed);
  }
}

}  // namespace

std::string batch_book_title(const std::string& keyword) {
  return keyword + "（合集）";
}

Outcome make_batch_book(CommandContext& ctx, const std::string& keyword,
                        const std::vector<BookArticle>& articles,
                        const std::vector<CapturedPage>* chapters) {
  if (articles.empty())
    return last_line(ctx, "========没有已转存的网页，未制作合集。========", Outcome::missed);
  const std::string title = batch_book_title(keyword);
  // Null chapters mean a PDF book alone, made without looking at formats.pdf.
  if (chapters == nullptr) return make_pdf_book(ctx, title, articles);
  // A PDF that was not asked for counts as done, so the EPUB's outcome alone decides the result.
  const Outcome pdf =
      ctx.engines.settings().formats.pdf ? make_pdf_book(ctx, title, articles) : Outcome::done;
  return worse(pdf, make_epub_book(ctx, title, *chapters, articles.size()));
}

}  // namespace varrowen
