#pragma once

#include <filesystem>

namespace varrowen {

// A fresh private directory under the system's temporary folder, removed with all it holds
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace varrowen
