#pragma once

#include "commands/app_state.h"

// The single-page command: saves the page whose address is in e_1.
void down_1(CommandContext& ctx);
