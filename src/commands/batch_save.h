#pragma once

#include "commands/app_state.h"
#include "commands/outcome.h"

namespace varrowen {

// Saves every page the search finds, one after the other, then reports the run's give-ups,
// binds the book when one is asked for and, when it saved a page, makes the archive page anew.
// The worst outcome of its pages (Outcome::done when none was found).
Outcome down_x(CommandContext& ctx);

}  // namespace varrowen
