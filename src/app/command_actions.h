#pragma once

#include <functional>
#include <memory>

#include "app/main_window.h"
#include "commands/app_state.h"

namespace varrowen {

using Command = std::function<void(CommandContext&)>;

// The commands behind the three buttons.
struct Commands {
  Command down_1;  // b_1
  Command seach;   // b_test
  Command down_x;  // b_x
};

// Button actions that each start a worker running its command with a context of its own over
// `app`, `pane` and `entries`, borrowing the engines `kept` when they are free (each worker
// holds `kept` until it ends; null: every command has engines of its own). All three must
// outlive every worker.
ButtonActions worker_actions(AppState& app, LogPane& pane, Entries& entries,
                             const Commands& commands, std::shared_ptr<KeptEngines> kept);

}  // namespace varrowen
