#include "app/command_actions.h"

#include "app/thread_it.h"

namespace varrowen {

namespace {

std::function<void()> in_worker(AppState& app, LogPane& pane, Entries& entries, Command command) {
  return [&app, &pane, &entries, command = std::move(command)] {
    thread_it([&app, &pane, &entries, command] {
      CommandContext context(app, pane, entries);
      command(context);
    });
  };
}

}  // namespace

ButtonActions worker_actions(AppState& app, LogPane& pane, Entries& entries,
                             const Commands& commands) {
  return {in_worker(app, pane, entries, commands.down_1),
          in_worker(app, pane, entries, commands.seach),
          in_worker(app, pane, entries, commands.down_x)};
}

}  // namespace varrowen
