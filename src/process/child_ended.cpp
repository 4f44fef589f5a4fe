/*
 * Turns a child's status and captured standard error into one short phrase. The text is split into
 * views of the caller's string, and one line, picked from the end backwards, goes through
 * terminal_line().
 */
#include "process/child_ended.h"

#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "text/terminal_line.h"

namespace varrowen {

namespace {

bool starts_with_error(std::string_view line) {
  // An opening bracket is skipped too, so "[error] no route" counts, while "fatal error" does not.
  const auto start = line.find_first_not_of(" \t[");
  if (start == std::string_view::npos) return false;
  return starts_with_no_case(line.substr(start), "error");
}

}  // namespace

std::string last_error_line(const std::string& stderr_tail) {
  constexpr std::size_t kMaxLine = 200;
  // Progress bars end their lines with carriage returns.
  std::vector<std::string_view> lines;
  std::string_view rest = stderr_tail;
  while (!rest.empty()) {
    const auto end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    // Drops blank pieces, such as the empty one between the two bytes of "\r\n".
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(line);
    // Without this break, npos + 1 would wrap to 0 and the loop would never advance.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.empty()) return {};
  std::string_view chosen = lines.back();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (starts_with_error(*it)) {
      chosen = *it;
      break;
    }
  }
  // Its indent is not part of what it says.
  while (!chosen.empty() && (static_cast<unsigned char>(chosen[0]) <= 0x20 || chosen[0] == 0x7F))
    chosen.remove_prefix(1);
  constexpr std::string_view kCutMark = "...";
  return terminal_line(chosen, kMaxLine + kCutMark.size(), kCutMark);
}

std::string how_child_ended(std::optional<int> status, const std::string& stderr_tail) {
  // The empty status comes first because the other branches dereference it; -9 gives "killed by
  // signal 9".
  std::string how = !status        ? "hung"
                    : *status >= 0 ? "exit status " + std::to_string(*status)
                                   : "killed by signal " + std::to_string(-*status);
  if (const std::string said = last_error_line(stderr_tail); !said.empty()) how += ", " + said;
  return how;
}

}  // namespace varrowen
