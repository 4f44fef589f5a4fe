#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "core/unique_fd.h"

namespace varrowen {

// Reads a child's standard error as it comes, on a thread of its own, so that a child writing
// much never blocks on a full pipe, and keeps only its last bytes.
class StderrReader {
 public:
  // `pipe` is the reading end, non-blocking; `keep` how many of the last bytes are kept.
  StderrReader(UniqueFd pipe, std::size_t keep);
  StderrReader(const StderrReader&) = delete;
  StderrReader& operator=(const StderrReader&) = delete;
  ~StderrReader() { finish(); }

  // Reads what is left in the pipe and stops. Called once the child and everything it started
  // have ended, the tail is then complete.
  void finish() noexcept;

  std::string tail() const;

 private:
  // What one read found, told by its own result: errno is looked at only when it failed.
  enum class Read { some, nothing_yet, ended };
  Read read_some();
  void run() noexcept;

  UniqueFd pipe_;
  UniqueFd stop_;
  std::size_t keep_;
  mutable std::mutex mutex_;
  std::string tail_;
  std::thread thread_;
};

}  // namespace varrowen
