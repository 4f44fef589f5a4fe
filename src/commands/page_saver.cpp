/*
 * Reads the page's title, then tries the conversion until it succeeds or the attempts run out. The
 * title names the PDF and appears in the messages and in the failure record. Pages without a
 * usable title leave before the loop and get no failure record here.
 */
#include "commands/page_saver.h"

#include "archive/archive_rebuild.h"
#include "commands/archive_page_update.h"
#include "core/echo.h"
#include "core/save_steps.h"
#include "saver/attempt_report.h"
#include "saver/file_name.h"
#include "saver/title_reader.h"

namespace varrowen {

Outcome down(CommandContext& ctx, const std::string& url, MayBeLocal may_be_local,
             SavedPage* saved) {
  // A browser to start starts while the title is read, a network round trip or more.
  ctx.engines.prepare();
  const std::optional<std::string> read =
      read_title(ctx.http, ctx.app.headers(), url, may_be_local, true);
  save_step_done("title read");
  if (!read) {
    ctx.pane.append("远程服务器关闭，放弃本页下载。\n");
    return Outcome::missed;
  }
  const std::string& title = *read;
  // Only a title that is exactly "404" stops here; a longer one containing it goes on to be saved.
  if (title == "404") {
    ctx.pane.append("****【" + title + "】网页不存在。\n");
    return Outcome::missed;
  }
  echo("开始下载： " + title);
  ctx.pane.append("开始下载：" + title + "\n");
  if (ctx.progress) ctx.progress->working_on(title);

  const std::string file_name = pdf_file_name(title);
  // No condition ends this loop, only the returns inside: with kPageAttempts at 3, failures 1 and
  // 2 go round again and failure 3 gives up.
  for (int err_number = 1;; ++err_number) {
    // Made anew for each attempt, so nothing captured by a failed one is carried into the next.
    CapturedPage captured;
    if (convert_page(ctx.engines, url, ctx.app.output_dir(), file_name, title,
                     saved ? &captured : nullptr, may_be_local)) {
      // Filled only on success: after Outcome::missed the caller's `saved` is as it was.
      if (saved) *saved = {ctx.app.output_dir() / file_name, title, std::move(captured)};
      // Found by `find` from now on, even if the run ends before the next page.
      index_saved_page(ctx.app.output_dir(), std::filesystem::path(file_name).stem().string(),
                       say_on_standard_error);
      save_step_done("archive index");
      echo("**转存【" + title + "】成功。");
      ctx.pane.append("****转存【" + title + "】成功。\n");
      ctx.pane.scroll_to_end();
      return Outcome::done;
    }
    const std::string failed =
        "---------第" + std::to_string(err_number) + "次下载【" + title + "】出错，尝试再次下载。";
    echo(failed);
    ctx.pane.append(failed + "\n");
    ctx.pane.scroll_to_end();
    if (err_number == kPageAttempts) {
      const std::string give_up =
          "------------------" + std::to_string(kPageAttempts) + "次下载失败，放弃下载。";
      echo(give_up);
      ctx.pane.append(give_up + "\n");
      report_given_up();
      ctx.app.failures.give_up(title, url);
      return Outcome::missed;
    }
  }
}

}  // namespace varrowen
