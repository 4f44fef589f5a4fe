#include "formats/pandoc.h"

#include "process/bounded_wait.h"
#include "process/child_ended.h"
#include "process/child_process.h"
#include "process/path_search.h"

namespace varrowen {

namespace fs = std::filesystem;

std::optional<fs::path> find_pandoc() {
  return find_on_path("pandoc");
}

std::optional<std::string> run_pandoc(const Pandoc& pandoc,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {pandoc.program.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  SpawnOptions options;
  options.capture_stderr = true;
  auto child = ChildProcess::spawn(command, options);
  const BoundedWait waited = wait_within_bounds(child, pandoc.time_limit, pandoc.limits);
  if (!waited.status) return "pandoc: " + waited.bound;
  if (*waited.status == 0) return std::nullopt;
  std::string ended = *waited.status > 0
                          ? "pandoc ended with status " + std::to_string(*waited.status)
                          : "pandoc was killed by signal " + std::to_string(-*waited.status);
  if (const std::string said = last_error_line(child.stderr_tail()); !said.empty())
    ended += ", " + said;
  return ended;
}

}  // namespace varrowen
