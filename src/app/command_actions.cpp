/*
 * Turns commands into button actions: a press copies the command and `kept` into a new worker, so
 * presses can overlap.
 */
#include "app/command_actions.h"

#include "app/thread_it.h"

namespace varrowen {

namespace {

std::function<void()> in_worker(AppState& app, LogPane& pane, Entries& entries, Command command,
                                std::shared_ptr<KeptEngines> kept) {
  return [&app, &pane, &entries, command = std::move(command), kept = std::move(kept)] {
    // Captured by copy, since the worker may still run after this action has been replaced.
    thread_it([&app, &pane, &entries, command, kept] {
      // Built inside the worker, so each run has its own context.
      CommandContext context(app, pane, entries, kept.get());
      command(context);
    });
  };
}

}  // namespace

ButtonActions worker_actions(AppState& app, LogPane& pane, Entries& entries,
                             const Commands& commands, std::shared_ptr<KeptEngines> kept) {
  return {in_worker(app, pane, entries, commands.down_1, kept),
          in_worker(app, pane, entries, commands.seach, kept),
          in_worker(app, pane, entries, commands.down_x, kept)};
}

}  // namespace varrowen
