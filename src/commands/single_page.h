#pragma once

#include "commands/app_state.h"
#include "commands/outcome.h"

namespace varrowen {

// The single-page command: saves the page whose address is in e_1 and, once it is saved, makes
// the archive page anew. Outcome::refused for an address without a readable page, else what the
// saver gives.
Outcome down_1(CommandContext& ctx);

// down_1 without the archive page, for a run that saves several addresses one after the other
// and makes the archive page once at its end.
Outcome save_typed_page(CommandContext& ctx);

}  // namespace varrowen
