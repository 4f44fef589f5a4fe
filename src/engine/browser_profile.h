#pragma once

#include <filesystem>

namespace varrowen {

// A browser's private user-data folder (mode 0700) under the temporary folder, made empty and
// removed with all it holds when this goes away. Every one that exists is known, so that the
// program can remove them should it end before their owners do.
class BrowserProfile {
 public:
  BrowserProfile();  // throws std::system_error when no folder can be made
  ~BrowserProfile();
  BrowserProfile(const BrowserProfile&) = delete;
  BrowserProfile& operator=(const BrowserProfile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes every profile folder that still exists; for the moment the program ends, after the
// browsers using them are killed. Never fails.
void remove_browser_profiles() noexcept;

}  // namespace varrowen
