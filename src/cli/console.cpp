/*
 * Keeps pane text and a redrawable status line apart: print erases the line, writes the text, then
 * draws the line again from the copy kept in status_. The flags for what is drawn and whether the
 * output stands at a line start decide what these steps do. The _locked helpers take no lock
 * themselves. Once silenced_ is set, print writes nothing and no status is drawn.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace varrowen {

Console::Console(std::FILE* out, std::FILE* status_stream, bool status_enabled,
                 bool shared_terminal)
    : out_(out),
      status_stream_(status_stream),
      status_enabled_(status_enabled),
      shared_terminal_(shared_terminal) {}

Console Console::for_standard_streams() {
  const bool status = isatty(STDERR_FILENO) == 1;
  return Console(stdout, stderr, status, status && isatty(STDOUT_FILENO) == 1);
}

void Console::print(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    if (silenced_ || text.empty()) return;
    erase_status_locked();
    // Reset so that the EPIPE test below cannot see a value left by an earlier call.
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), out_) == text.size() && std::fflush(out_) == 0;
    if (written || errno != EPIPE) {
      // Any other failure (a full disk under a redirection) loses text, not the run.
      at_line_start_ = text.back() == '\n';
      draw_status_locked();
      return;
    }
    silenced_ = true;
  }
  // The lock is released by now because the handler may call silence, which takes the same mutex.
  if (on_output_closed_) on_output_closed_();
}

void Console::set_status(std::string line) {
  if (!status_enabled_) return;
  std::lock_guard lock(mutex_);
  if (silenced_) return;
  status_ = std::move(line);
  draw_status_locked();
}

void Console::clear_status() {
  std::lock_guard lock(mutex_);
  erase_status_locked();
  status_.clear();
}

void Console::silence() {
  const bool locked = mutex_.try_lock_for(std::chrono::seconds(1));
  erase_status_locked();
  silenced_ = true;
  if (locked) mutex_.unlock();
}

void Console::erase_status_locked() {
  if (!status_drawn_) return;
  std::fputs("\r\x1b[K", status_stream_);
  std::fflush(status_stream_);
  status_drawn_ = false;
}

void Console::draw_status_locked() {
  if (status_.empty() || silenced_) return;
  // After "abc" without a line break, the "\r" below would draw over that text.
  if (shared_terminal_ && !at_line_start_) return;
  std::fputs("\r", status_stream_);
  std::fputs(status_.c_str(), status_stream_);
  std::fputs("\x1b[K", status_stream_);
  std::fflush(status_stream_);
  status_drawn_ = true;
}

}  // namespace varrowen
