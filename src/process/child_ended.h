#pragma once

#include <optional>
#include <string>

namespace varrowen {

// What a child's end says, for a one-line message.

// The line of an engine's standard error that best says why it failed, fit for a one-line
// message: the last one that starts with "error" (in any case), or else the last non-empty
// one; without its indent, and made safe by terminal_line(): every word holding "://" (an
// address, whose query may carry an access token) replaced by "<address>", control characters
// by spaces, at most 203 bytes (a longer line is cut at 200 and ends in "..."). Empty when
// there is none.
std::string last_error_line(const std::string& stderr_tail);

// How a child ended, from its status as ChildProcess::wait_for gives it: "exit status 3",
// "killed by signal 11", or "hung" when it was still running at its time-out; then ", " and
// the last_error_line() of its standard error, when that says anything.
std::string how_child_ended(std::optional<int> status, const std::string& stderr_tail);

}  // namespace varrowen
