#pragma once

#include <string>

namespace varrowen {

// The program notes (`redme`) shown in the log pane at start-up.
std::string help_text();

}  // namespace varrowen
