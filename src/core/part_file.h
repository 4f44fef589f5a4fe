#pragma once

#include <filesystem>
#include <string_view>

namespace varrowen {

// A file written under a temporary name in the output folder and put in place whole: it is
// synced, renamed over its final name and the folder synced, so that a crash, a full disk or
// Ctrl-C leaves either the earlier file or the new one, never part of one. Until commit() the
// file is removed when this goes away. The name matches what remove_unfinished_outputs()
// sweeps when the program is interrupted.
class PartFile {
 public:
  // `what` tells the temporary names of different writers apart ("info", "book").
  PartFile(const std::filesystem::path& output_dir, std::string_view what);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Syncs the file written at path(), renames it to `target` and syncs the folder. Throws
  // std::system_error (the file is then removed as if never committed).
  void commit(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  bool committed_ = false;
};

}  // namespace varrowen
