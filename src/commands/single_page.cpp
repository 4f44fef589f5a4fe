#include "commands/single_page.h"

#include "commands/archive_page_update.h"
#include "commands/page_saver.h"
#include "core/echo.h"
#include "core/web_address.h"
#include "saver/title_reader.h"
#include "text/utf8.h"

namespace varrowen {

Outcome save_typed_page(CommandContext& ctx) {
  const std::string typed = ctx.entries.page_address();
  // An address that is not UTF-8 (only the command line can hand one in) is a wrong address,
  // refused before anything is fetched, and shown as the window would show its bytes. It never
  // reaches the failure list, which is UTF-8.
  const bool is_text = is_valid_utf8(typed);
  const std::string url = is_text ? typed : decode_to_utf8(typed, "utf-8");
  echo(url);
  ctx.pane.clear();
  // A browser to start starts while the title is read, here and again in down(): the first
  // page's save waits on the browser's start-up otherwise.
  if (is_text && is_web_address(url)) ctx.engines.prepare();
  // The whole title is tested here: only a page that is itself titled "404" is refused.
  const std::optional<std::string> title =
      is_text ? read_title(ctx.http, ctx.app.headers(), url, MayBeLocal::yes, false) : std::nullopt;
  if (!title || *title == "404") {
    echo("您输入的不正确的网址，请重新输入。");
    ctx.pane.append(url + "\n您输入的不正确的网址，请重新输入。\n");
    return Outcome::refused;
  }
  return down(ctx, url, MayBeLocal::yes);
}

Outcome down_1(CommandContext& ctx) {
  const Outcome outcome = save_typed_page(ctx);
  if (outcome == Outcome::done) update_archive_page(ctx.app.output_dir(), say_on_standard_error);
  return outcome;
}

}  // namespace varrowen
