#pragma once

namespace varrowen {

// The command line's exit statuses beside a command's Outcome (0, 1 or 2).

// A failure that no command handles; its reason goes to standard error.
inline constexpr int kFailed = 3;

// The program ended by `signal` (SIGINT, SIGTERM; SIGPIPE when standard output was closed), as
// a shell reports it.
constexpr int ended_by_signal(int signal) {
  return 128 + signal;
}

}  // namespace varrowen
