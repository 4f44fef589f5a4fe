#include "process/stderr_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace varrowen {

StderrReader::StderrReader(UniqueFd pipe, std::size_t keep)
    : pipe_(std::move(pipe)), stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), keep_(keep) {
  if (!stop_) throw std::system_error(errno, std::generic_category(), "eventfd");
  thread_ = std::thread([this] { run(); });
}

void StderrReader::finish() noexcept {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  if (write(stop_.get(), &one, sizeof one) != sizeof one) {
    // An eventfd write fails only on overflow, which one write cannot reach.
  }
  thread_.join();
}

std::string StderrReader::tail() const {
  std::lock_guard lock(mutex_);
  return tail_;
}

StderrReader::Read StderrReader::read_some() {
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_.get(), buffer, sizeof buffer)) == -1 && errno == EINTR) {
  }
  if (got > 0) {
    std::lock_guard lock(mutex_);
    tail_.append(buffer, static_cast<std::size_t>(got));
    if (tail_.size() > keep_) tail_.erase(0, tail_.size() - keep_);
    return Read::some;
  }
  if (got == -1 && errno == EAGAIN) return Read::nothing_yet;
  return Read::ended;  // the end of the pipe, or an error
}

void StderrReader::run() noexcept {
  try {
    for (;;) {
      pollfd fds[2] = {{pipe_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (poll(fds, 2, -1) == -1) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) {
        // What is left: the pipe is non-blocking, so this ends once it is empty.
        while (read_some() == Read::some) {
        }
        return;
      }
      if (fds[0].revents != 0 && read_some() == Read::ended) return;
    }
  } catch (...) {
    // Out of memory: the tail stays as it was.
  }
}

}  // namespace varrowen
