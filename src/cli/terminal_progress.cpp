/*
 * Shows a command's progress as one status line, redrawn at each report and about once a second by
 * a background thread. Both sides share the counts and the current text, guarded by one mutex. A
 * redraw composes the line under that mutex and passes it to the console after letting go. The
 * destructor joins the thread before clearing the line, so no late redraw can bring it back.
 */
#include "cli/terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "text/utf8.h"

namespace varrowen {

namespace {

std::string two_digits(long long value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string clock_text(std::chrono::seconds elapsed) {
  const long long s = elapsed.count();
  // 3725 seconds give 3725 / 60 % 60 = 2 minutes and 3725 % 60 = 5 seconds, so with the hour in
  // front the text is "1:02:05"; 65 seconds give "01:05".
  const std::string minutes_seconds = two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
  return s >= 3600 ? std::to_string(s / 3600) + ":" + minutes_seconds : minutes_seconds;
}

// Appends `text` to `line` while the line stays under `columns`, counting a character from
// U+1100 on (Hangul, CJK, full-width forms, emoji) as two columns: a rough rule, enough for a
// line that must only never wrap. Control characters show as spaces, bytes that are not UTF-8
// as U+FFFD.
void append_fitting(std::string& line, std::size_t& used, const std::string& text,
                    std::size_t columns) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_step(text, i);
    const char32_t c = step.code_point;
    const std::size_t width = step.valid && c >= 0x1100 ? 2 : 1;
    // Ends at the first character that does not fit instead of skipping it. With 80 columns and 78
    // used, a narrow character still goes in (79), a wide one does not (80).
    if (used + width >= columns) return;
    if (!step.valid) {
      line += kReplacementCharacter;
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      line += ' ';
    } else {
      line.append(text, i, step.length);
    }
    used += width;
    i += step.length;
  }
}

}  // namespace

std::string progress_line(bool total_known, std::size_t done, std::size_t total,
                          std::chrono::seconds elapsed, const std::string& what,
                          std::size_t columns) {
  const std::string head =
      total_known ? std::to_string(done) + "/" + std::to_string(total) : std::string("搜索中…");
  std::string line;
  std::size_t used = 0;
  append_fitting(line, used, head + "  " + clock_text(elapsed), columns);
  if (!what.empty()) append_fitting(line, used, "  " + what, columns);
  return line;
}

TerminalProgress::TerminalProgress(Console& console, std::size_t columns)
    : console_(console), columns_(columns), ticker_([this](std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
          // redraw() locks mutex_ itself, and a std::mutex must not be locked twice by one thread.
          lock.unlock();
          redraw();
          lock.lock();
          // The predicate is never true, so only the second running out or a stop request ends the
          // wait; an early wake-up causes no redraw.
          tick_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        }
      }) {}

TerminalProgress::~TerminalProgress() {
  ticker_.request_stop();
  ticker_.join();
  console_.clear_status();
}

void TerminalProgress::found(std::size_t total) {
  {
    std::lock_guard lock(mutex_);
    total_ = total;
    total_known_ = true;
  }
  redraw();
}

void TerminalProgress::working_on(const std::string& what) {
  {
    std::lock_guard lock(mutex_);
    current_ = what;
  }
  redraw();
}

void TerminalProgress::finished(std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    done_ = count;
  }
  redraw();
}

void TerminalProgress::redraw() {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
    line = progress_line(total_known_, done_, total_, elapsed, current_, columns_);
  }
  console_.set_status(std::move(line));
}

std::size_t TerminalProgress::terminal_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace varrowen
