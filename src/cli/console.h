#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/log_pane.h"

namespace varrowen {

// Standard output for the pane's text, byte for byte, and an optional status line on a
// terminal (standard error) rewritten in place. The status line is taken off before pane text
// is written and put back after it, so neither garbles the other on a shared terminal.
class Console {
 public:
  // `status_enabled`: draw the status line at all (the error stream is a terminal).
  // `shared_terminal`: the output stream shows on the same terminal, so the status line waits
  // until the pane's text stands at the start of a line.
  Console(std::FILE* out, std::FILE* status_stream, bool status_enabled, bool shared_terminal);

  // The console of this process: the status line only when standard error is a terminal.
  static Console for_standard_streams();

  // Writes the pane's text. When the output turns out to be closed (a pipe whose reader has
  // gone, as with `| head`), nothing more is written and `on_output_closed` is called, once,
  // outside the console's lock.
  void print(std::string_view text);
  void on_output_closed(std::function<void()> handler) { on_output_closed_ = std::move(handler); }
  // Replaces the status line; ignored when the status line is not enabled.
  void set_status(std::string line);
  // Takes the status line off the terminal for good (before a message on standard error).
  void clear_status();
  // From now on nothing more is written: for the moment the program is being ended. Waits at
  // most a second for a write in progress (the output may be a stalled pipe).
  void silence();

 private:
  void erase_status_locked();
  void draw_status_locked();

  std::timed_mutex mutex_;
  std::FILE* out_;
  std::FILE* status_stream_;
  bool status_enabled_;
  bool shared_terminal_;
  bool at_line_start_ = true;
  bool status_drawn_ = false;
  bool silenced_ = false;
  std::string status_;
  std::function<void()> on_output_closed_;
};

// The log pane of the command line: appended text goes to the console's output; clearing and
// scrolling have nothing to do there.
class ConsolePane : public LogPane {
 public:
  explicit ConsolePane(Console& console) : console_(console) {}
  void clear() override {}
  void append(const std::string& text) override { console_.print(text); }
  void scroll_to_end() override {}

 private:
  Console& console_;
};

}  // namespace varrowen
