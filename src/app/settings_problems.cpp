/*
 * Appends the problems in their given order, scrolling only if there are any.
 */
#include "app/settings_problems.h"

namespace varrowen {

void show_settings_problems(LogPane& pane, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) pane.append(problem + "\n");
  if (!problems.empty()) pane.scroll_to_end();
}

}  // namespace varrowen
