#pragma once

#include <string>

#include "commands/app_state.h"
#include "commands/outcome.h"

// Saves one page as "<title>.pdf" in the output folder, up to three converter attempts;
// a page given up goes to the failure list. Reports through the pane and the echo.
// Outcome::done when the page was saved, Outcome::missed otherwise.
Outcome down(CommandContext& ctx, const std::string& url);
