#include "core/descriptor_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace varrowen {

namespace {

// Milliseconds left until `deadline` for poll(): never negative, and at most what an int holds
// (a longer wait is taken in several).
int poll_timeout(Deadline deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
}

}  // namespace

bool wait_ready(int fd, short events, Deadline deadline, const std::function<void()>& check) {
  for (;;) {
    if (check) check();
    // Past the deadline nothing counts, not even a descriptor that is ready: one that always
    // is (a peer that floods it) would otherwise hold its reader's loop for ever.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd ready{fd, events, 0};
    const int timeout = poll_timeout(deadline);
    const int got =
        poll(&ready, 1, check ? std::min<int>(timeout, kReadyCheckEvery.count()) : timeout);
    if (got > 0) return true;
    if (got == 0) continue;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

std::error_code write_all(int fd, std::string_view bytes, Deadline deadline,
                          const std::function<void()>& check) {
  bool socket = true;  // until the descriptor says otherwise
  while (!bytes.empty()) {
    ssize_t written = -1;
    if (socket) {
      written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (written == -1 && errno == ENOTSOCK) socket = false;
    }
    if (!socket) written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return std::make_error_code(std::errc::io_error);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return std::error_code(errno, std::generic_category());
    if (!wait_ready(fd, POLLOUT, deadline, check))
      return std::make_error_code(std::errc::timed_out);
  }
  return {};
}

}  // namespace varrowen
