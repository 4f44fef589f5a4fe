#include "commands/batch_save.h"

#include "commands/page_saver.h"
#include "core/echo.h"
#include "search/link_collector.h"

Outcome down_x(CommandContext& ctx) {
  const std::vector<std::string> text_list = collect_links(ctx.pane, ctx.entries, ctx.search());
  if (text_list.empty()) {
    ctx.pane.append("========没有可转存网页========\n");
    return Outcome::done;
  }
  const std::string count = std::to_string(text_list.size());
  echo("====共有" + count + "个网页开始转存：====");
  ctx.pane.append("========共有" + count + "个网页开始转存：========\n");
  if (ctx.progress) ctx.progress->found(text_list.size());
  Outcome outcome = Outcome::done;
  for (size_t n = 1; n <= text_list.size(); ++n) {
    ctx.pane.append(std::to_string(n) + ":");
    if (ctx.progress) ctx.progress->working_on(text_list[n - 1]);
    outcome = worse(outcome, down(ctx, text_list[n - 1]));
    if (ctx.progress) ctx.progress->finished(n);
    ctx.app.pause(ctx.app.batch_pause);
  }
  const std::string summary = "========共有【" + std::to_string(ctx.app.failures.count()) +
                              "】个网页未下载成功，具体请看“" + std::string(kOutputDirName) +
                              "”文件夹下的“" + std::string(kFailureListName) + "”。=========";
  echo(summary);
  ctx.pane.append(summary + "\n");
  return outcome;
}
