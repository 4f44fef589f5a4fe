#pragma once

#include "commands/app_state.h"

// Lists the pages a batch save would save, numbered, with their titles.
void seach(CommandContext& ctx);
