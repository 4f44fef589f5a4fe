#pragma once

#include "commands/app_state.h"
#include "commands/outcome.h"

namespace varrowen {

// Lists the pages a batch save would save, numbered, with their titles.
// Outcome::missed when the listing stopped at a page without a readable title.
Outcome seach(CommandContext& ctx);

}  // namespace varrowen
