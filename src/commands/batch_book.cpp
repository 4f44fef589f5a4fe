#include "commands/batch_book.h"

#include <cstdio>

#include "core/echo.h"
#include "saver/file_name.h"

namespace varrowen {

namespace {

Outcome last_line(CommandContext& ctx, const std::string& line, Outcome outcome) {
  echo(line);
  ctx.pane.append(line + "\n");
  ctx.pane.scroll_to_end();
  return outcome;
}

}  // namespace

std::string batch_book_title(const std::string& keyword) {
  return keyword + "（合集）";
}

Outcome make_batch_book(CommandContext& ctx, const std::string& keyword,
                        const std::vector<BookArticle>& articles) {
  if (articles.empty())
    return last_line(ctx, "========没有已转存的网页，未制作合集。========", Outcome::missed);
  const std::string title = batch_book_title(keyword);
  const std::string file_name = pdf_file_name(title);
  try {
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

}  // namespace varrowen
