#include "commands/single_page.h"

#include "commands/page_saver.h"
#include "core/echo.h"
#include "saver/title_reader.h"

Outcome down_1(CommandContext& ctx) {
  const std::string url = ctx.entries.page_address();
  echo(url);
  ctx.pane.clear();
  // The whole title is tested here: only a page that is itself titled "404" is refused.
  const std::optional<std::string> title = read_title(ctx.http, ctx.app.headers(), url, false);
  if (!title || *title == "404") {
    echo("您输入的不正确的网址，请重新输入。");
    ctx.pane.append(url + "\n您输入的不正确的网址，请重新输入。\n");
    return Outcome::refused;
  }
  return down(ctx, url);
}
