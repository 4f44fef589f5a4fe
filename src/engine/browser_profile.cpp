#include "engine/browser_profile.h"

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace varrowen {

namespace fs = std::filesystem;

namespace {

std::mutex registry_mutex;
std::set<fs::path> live_profiles;

// A browser that was only just killed may still be taking its last steps: a folder that fills
// again while it is removed is tried once more.
void remove_folder(const fs::path& folder) noexcept {
  for (int tries = 0; tries < 3; ++tries) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (!error) return;
  }
}

}  // namespace

BrowserProfile::BrowserProfile() {
  std::error_code error;
  const fs::path dir = fs::temp_directory_path(error);
  if (error) throw std::system_error(error, "no temporary folder");
  // mkdtemp makes the folder with mode 0700: no other user may read the browser's cookies and
  // caches, nor put files of their own in it.
  std::string pattern = (dir / "varrowen-browser-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
  try {
    std::lock_guard lock(registry_mutex);
    live_profiles.insert(path_);
  } catch (...) {
    remove_folder(path_);
    throw;
  }
}

BrowserProfile::~BrowserProfile() {
  remove_folder(path_);
  std::lock_guard lock(registry_mutex);
  live_profiles.erase(path_);
}

void remove_browser_profiles() noexcept {
  std::lock_guard lock(registry_mutex);
  for (const fs::path& folder : live_profiles) remove_folder(folder);
  // Processes of a browser killed a moment ago can still be dying, and one may write a last
  // file, making its folder anew: look again for a while, bounded, and remove what came back.
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const fs::path& folder : live_profiles) {
      std::error_code error;
      if (fs::exists(folder, error)) remove_folder(folder);
    }
  }
}

}  // namespace varrowen
