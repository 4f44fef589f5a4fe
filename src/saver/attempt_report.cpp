#include "saver/attempt_report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/ascii.h"
#include "core/verbosity.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

constexpr std::size_t kMaxLineBytes = 1024;
constexpr std::string_view kAddressSubstitute = "<address>";

// The attempts of one page run one after the other in the thread that saves it.
thread_local std::string last_attempt_line;

std::size_t address_length_at(std::string_view line, std::size_t pos) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_no_case(line.substr(pos), scheme)) {
      std::size_t end = pos + scheme.size();
      while (end < line.size() && static_cast<unsigned char>(line[end]) > 0x20 && line[end] != 0x7F)
        ++end;
      return end - pos;
    }
  }
  return 0;
}

std::string terminal_safe(std::string_view line) {
  std::string safe;
  safe.reserve(std::min(line.size(), kMaxLineBytes) + 1);
  for (std::size_t pos = 0; pos < line.size();) {
    if (const std::size_t address = address_length_at(line, pos); address > 0) {
      safe += kAddressSubstitute;
      pos += address;
      continue;
    }
    const Utf8Step step = decode_utf8_step(line, pos);
    const char32_t c = step.code_point;
    if (!step.valid) {
      safe += kReplacementCharacter;
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      safe += ' ';
    } else {
      safe.append(line.substr(pos, step.length));
    }
    pos += step.length;
    if (safe.size() > kMaxLineBytes) {
      safe.resize(utf8_boundary_at_or_before(safe, kMaxLineBytes - 3));
      safe += "\xE2\x80\xA6";  // …
      break;
    }
  }
  return safe;
}

void write_line(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void report_failed_attempt(std::string_view line) noexcept {
  try {
    last_attempt_line = terminal_safe(line);
    if (verbosity() == Verbosity::verbose) write_line(last_attempt_line);
  } catch (...) {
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
  last_attempt_line.clear();
}

}  // namespace varrowen
