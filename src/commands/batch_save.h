#pragma once

#include "commands/app_state.h"

// Saves every page the search finds, one after the other, then reports the run's give-ups.
void down_x(CommandContext& ctx);
