/*
 * Finds the converter and runs it as a child process, turning its outcome into either nothing or a
 * one-piece message.
 */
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
  const BoundedWait waited = wait_within_bounds(child, "it", pandoc.time_limit, pandoc.limits);
  // An empty status means a bound ended the wait, so this test must precede the dereference below;
  // the bound's text then serves as the reason.
  if (!waited.status) return "pandoc: " + waited.bound;
  if (*waited.status == 0) return std::nullopt;
  return "pandoc: " + how_child_ended(waited.status, child.stderr_tail());
}

}  // namespace varrowen
