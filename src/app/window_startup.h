#pragma once

#include <memory>

#include "app/command_actions.h"
#include "app/main_window.h"
#include "commands/app_state.h"

namespace varrowen {

// The program's three commands, each named by the button that starts it.
Commands program_commands();

// The program's window over `app`: the font substitutions installed, the window built (its
// pane showing the help text) and each button wired to start its command in a worker: b_1
// down_1, b_test seach, b_x down_x. Not shown yet, so that a caller can watch its first paint.
// The commands share the engines kept for the window (the browser kept between them for
// `browser_idle` without a page), which are let go when the window closes. Needs a
// QApplication; `app` must outlive every worker.
std::unique_ptr<MainWindow> build_window(AppState& app);
// The same with other commands, sharing the engines `kept`, which close with the window.
std::unique_ptr<MainWindow> build_window(AppState& app, const Commands& commands,
                                         std::shared_ptr<KeptEngines> kept);

}  // namespace varrowen
