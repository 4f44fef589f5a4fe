#pragma once

#include "commands/app_state.h"
#include "commands/outcome.h"

namespace varrowen {

// The single-page command: saves the page whose address is in e_1.
// Outcome::refused for an address without a readable page, else what the saver gives.
Outcome down_1(CommandContext& ctx);

}  // namespace varrowen
