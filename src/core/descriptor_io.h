#pragma once

#include <chrono>
#include <functional>
#include <string_view>
#include <system_error>

namespace varrowen {

// Waiting on a descriptor until a deadline, and writing all of a text to one.

using Deadline = std::chrono::steady_clock::time_point;

// How often wait_ready() runs its check at least.
inline constexpr std::chrono::milliseconds kReadyCheckEvery{100};

// Waits until `fd` is ready for `events` (poll's POLLIN, POLLOUT, ...; an error or hang-up on
// it counts as ready); false once `deadline` has passed, ready or not, so that a loop reading
// or writing through it ends there. `check`, when given, runs first and
// then at least every kReadyCheckEvery, and may throw to end the wait. Throws
// std::system_error("poll") when poll fails for another reason than a signal.
bool wait_ready(int fd, short events, Deadline deadline, const std::function<void()>& check = {});

// Writes all of `bytes` to `fd`, again after a signal. A socket is written without SIGPIPE
// (MSG_NOSIGNAL): a peer that has gone gives std::errc::broken_pipe, where a pipe without a
// reader raises the signal as write() does. On a non-blocking descriptor that is full it waits
// through wait_ready() with `check` until `deadline` (Deadline::max() for a file, which never
// is). Gives what stopped it: nothing when all was written, std::errc::timed_out at the
// deadline, or the write's error (a write that takes nothing counts as std::errc::io_error). A
// failing poll throws as above.
std::error_code write_all(int fd, std::string_view bytes, Deadline deadline,
                          const std::function<void()>& check = {});

}  // namespace varrowen
