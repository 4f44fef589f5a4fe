/*
 * Looks a program up by trying the PATH's folders in order against one test for a runnable file,
 * stopping at the first match.
 */
#include "process/path_search.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace varrowen {

namespace fs = std::filesystem;

std::optional<fs::path> executable_at(const fs::path& file) {
  std::error_code error;
  // A searchable directory passes X_OK too, so the file type is tested first.
  if (!fs::is_regular_file(file, error) || access(file.c_str(), X_OK) != 0) return std::nullopt;
  const fs::path absolute = fs::absolute(file, error);
  return error ? file : absolute;
}

std::optional<fs::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view folders(path);
  for (;;) {
    // With "/usr/bin:/bin", `end` is 8, then npos, for which substr takes the whole rest.
    const auto end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    if (!folder.empty()) {
      if (auto found = executable_at(fs::path(folder) / name)) return found;
    }
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

}  // namespace varrowen
