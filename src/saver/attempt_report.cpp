/*
 * Holds each thread's latest failure line and writes it to standard error at once or on giving up,
 * depending on the verbosity.
 */
#include "saver/attempt_report.h"

#include <cstdio>
#include <string>

#include "core/verbosity.h"
#include "text/terminal_line.h"

namespace varrowen {

namespace {

constexpr std::size_t kMaxLineBytes = 1024;

// The attempts of one page run one after the other in the thread that saves it.
thread_local std::string last_attempt_line;

void write_line(const std::string& line) {
  // Joined first so that line and newline go out in one fwrite, not split by another thread's
  // output.
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void report_failed_attempt(std::string_view line) noexcept {
  try {
    last_attempt_line = terminal_line(line, kMaxLineBytes, "\u2026");  // …
    if (verbosity() == Verbosity::verbose) write_line(last_attempt_line);
  } catch (...) {
    // Otherwise report_given_up could print an earlier attempt's line as the reason.
    last_attempt_line.clear();
    std::fputs("converter: an attempt failed, and there was no memory to say why\n", stderr);
  }
}

void report_given_up() noexcept {
  try {
    if (verbosity() != Verbosity::verbose && !last_attempt_line.empty())
      write_line(last_attempt_line);
  } catch (...) {
    std::fputs("converter: a page was given up, and there was no memory to say why\n", stderr);
  }
  // Cleared in both modes, so this page's reason cannot be printed for the thread's next one.
  last_attempt_line.clear();
}

}  // namespace varrowen
