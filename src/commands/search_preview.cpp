/*
 * Collects the links first, then reads and prints one title at a time, so the pane fills while
 * later titles are still to be fetched. Nothing is converted or written to the output folder here.
 */
#include "commands/search_preview.h"

#include "saver/title_reader.h"
#include "search/link_collector.h"

namespace varrowen {

Outcome seach(CommandContext& ctx) {
  const std::vector<FoundPage> text_list = collect_links(ctx.pane, ctx.entries, ctx.search());
  // An empty search is not a failure: it ends as done, and the progress observer is never told a
  // total.
  if (text_list.empty()) {
    ctx.pane.append("========没有搜索到可转存网页========\n");
    return Outcome::done;
  }
  ctx.pane.append("=========搜索结果：共有" + std::to_string(text_list.size()) +
                  "个网页==========\n");
  if (ctx.progress) ctx.progress->found(text_list.size());
  // Counts from 1 because `n` is both the printed number and the count of finished pages; the page
  // itself is at n - 1.
  for (size_t n = 1; n <= text_list.size(); ++n) {
    const FoundPage& found = text_list[n - 1];
    const std::optional<std::string> title =
        read_title(ctx.http, ctx.app.headers(), found.url, found.may_be_local, true);
    // The listing stops at the first page without a readable title; its lines stay.
    if (!title) return Outcome::missed;
    ctx.pane.append(std::to_string(n) + ":" + *title + "\n");
    ctx.pane.scroll_to_end();
    if (ctx.progress) {
      ctx.progress->working_on(*title);
      ctx.progress->finished(n);
    }
  }
  return Outcome::done;
}

}  // namespace varrowen
