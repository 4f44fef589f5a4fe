#pragma once

#include <filesystem>
#include <functional>

#include "core/unique_fd.h"

namespace varrowen {

// One run's hold on its output folder, so that runs of the program in the same folder (a
// batch from cron while the window saves a page) know of each other: an advisory lock on the
// folder's lock file, shared by every run there and released by the kernel when the run ends
// in any way. Empty when the lock file cannot be made or locked.
class OutputFolderLock {
 public:
  OutputFolderLock() = default;

  // Joins the runs working in `output_dir`. When no other run holds the folder, this run is
  // the first: `first_run` is called while the folder is held alone (so no run that starts
  // meanwhile can write there), and then the hold becomes a shared one. When the folder
  // cannot be locked at all, `first_run` is called too, as if this run were alone there.
  static OutputFolderLock join(const std::filesystem::path& output_dir,
                               const std::function<void()>& first_run);

  bool held() const { return static_cast<bool>(fd_); }

 private:
  explicit OutputFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace varrowen
