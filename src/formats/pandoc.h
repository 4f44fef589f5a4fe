#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process/resource_watch.h"

namespace varrowen {

// The document converter the text formats are made with, and the bounds it runs under: those
// of the engines, so that a page it chokes on costs one attempt, never the program.
struct Pandoc {
  std::filesystem::path program;
  std::chrono::seconds time_limit{300};
  ResourceLimits limits;
};

// "pandoc" on the PATH, as an absolute path; nothing when there is none.
std::optional<std::filesystem::path> find_pandoc();

// Runs the converter with `arguments` under its bounds. Nothing when it ended with status 0;
// why not otherwise: the bound it passed, or how it ended with its own error line.
std::optional<std::string> run_pandoc(const Pandoc& pandoc,
                                      const std::vector<std::string>& arguments);

}  // namespace varrowen
