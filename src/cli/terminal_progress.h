#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "cli/console.h"
#include "commands/progress.h"

namespace varrowen {

// The search commands' progress as one status line: pages done / found, the time since the
// command started and what is being worked on. Redrawn at every step and once a second, so
// the time runs on during a long conversion.
class TerminalProgress : public ProgressObserver {
 public:
  // `columns`: the terminal's width, which the line never reaches (it would wrap).
  TerminalProgress(Console& console, std::size_t columns);
  ~TerminalProgress() override;  // takes the line off the terminal
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void found(std::size_t total) override;
  void working_on(const std::string& what) override;
  void finished(std::size_t count) override;

  // The terminal's width on standard error, 80 when it cannot be told.
  static std::size_t terminal_columns();

 private:
  void redraw();

  Console& console_;
  const std::size_t columns_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::size_t total_ = 0;
  bool total_known_ = false;
  std::size_t done_ = 0;
  std::string current_;
  std::condition_variable_any tick_;
  std::jthread ticker_;  // last: it uses everything above
};

// One status line: "3/10  01:05  <what>" (or "搜索中…  00:02" before the pages are found),
// control characters in `what` shown as spaces, cut so that it stays under `columns` columns
// (a wide character counted as two).
std::string progress_line(bool total_known, std::size_t done, std::size_t total,
                          std::chrono::seconds elapsed, const std::string& what,
                          std::size_t columns);

}  // namespace varrowen
