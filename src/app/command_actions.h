#pragma once

#include <functional>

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
// `app`, `pane` and `entries`. All three must outlive every worker.
ButtonActions worker_actions(AppState& app, LogPane& pane, Entries& entries,
                             const Commands& commands);

}  // namespace varrowen
