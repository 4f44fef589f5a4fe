#pragma once

#include <string>
#include <vector>

#include "core/log_pane.h"

namespace varrowen {

// Shows the settings problems found at start-up in the pane, one line each, after the help text.
void show_settings_problems(LogPane& pane, const std::vector<std::string>& problems);

}  // namespace varrowen
