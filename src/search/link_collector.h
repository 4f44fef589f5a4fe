#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

// Clears the pane, checks the keyword and page count, and gathers the blog page addresses
// of every result page: site-search links, then custom-search links, page by page.
// Ends the task (throws TaskEnded) on an input error or a failed request.
std::vector<std::string> collect_links(CommandContext& ctx);
