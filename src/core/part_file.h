#pragma once

#include <filesystem>

namespace varrowen {

// A file written under a temporary name beside its final name and put in place whole: it is
// synced, renamed over the final name and the folder synced, so that a crash, a full disk or
// Ctrl-C leaves either the earlier file or the new one, never part of one. Until commit() the
// file is removed when this goes away. The temporary name is an unfinished output's
// (core/unfinished_output.h) ending in the final name's extension and ".part", so that it says
// what it holds and the end of the program sweeps it.
class PartFile {
 public:
  explicit PartFile(std::filesystem::path target);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Syncs the file written at path() and renames it to the final name. Throws
  // std::system_error when it is not in place (the file is then removed as if never
  // committed). Once renamed, the file is in place and this succeeds, whether or not the
  // folder can be synced afterwards (sync_folder_after_rename).
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  bool committed_ = false;
};

}  // namespace varrowen
