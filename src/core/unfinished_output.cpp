/*
 * Builds names on one prefix holding the process id, by which the removal later finds them again
 * without keeping a list.
 */
#include "core/unfinished_output.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// The closing dash ends the number: without it, process 42 would also match the names of process
// 421.
std::string own_prefix() {
  return ".varrowen-" + std::to_string(getpid()) + "-";
}

}  // namespace

fs::path unfinished_file_path(const fs::path& folder, std::string_view suffix) {
  // Atomic, so that threads calling at once get different numbers: 0 first, as in
  // ".varrowen-42-0.md.part".
  static std::atomic<unsigned long long> counter{0};
  return fs::absolute(folder) /
         (own_prefix() + std::to_string(counter.fetch_add(1)) + std::string(suffix));
}

std::string unfinished_folder_pattern() {
  return own_prefix() + "folder-XXXXXX";
}

bool is_unfinished_output(std::string_view name) {
  return name.starts_with(own_prefix());
}

void remove_unfinished_files(const fs::path& folder) noexcept {
  try {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code ignored;
      // The status is the link's own: a symbolic link to a folder is removed, its target left
      // alone.
      if (is_unfinished_output(it->path().filename().string()) &&
          !fs::is_directory(it->symlink_status(ignored)))
        fs::remove(it->path(), ignored);
    }
  } catch (...) {
    // Out of memory: what is left keeps a name that says what it is.
  }
}

}  // namespace varrowen
