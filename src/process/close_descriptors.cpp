#include "process/close_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace varrowen {

namespace {

constexpr int kMaxNumberedClose = 65536;

// The descriptor a /proc/self/fd entry names, or -1 for "." and "..".
int descriptor_named(const char* name) noexcept {
  if (*name == '\0') return -1;
  int fd = 0;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9' || fd > (INT_MAX - 9) / 10) return -1;
    fd = fd * 10 + (*name - '0');
  }
  return fd;
}

// One read of the directory through the raw system call (glibc's opendir allocates). Closes
// what it lists from `first` up, except `dir` itself; gives the bytes read (0 at the end, -1
// on an error), and counts the descriptors closed in `closed`.
long close_one_batch(int dir, int first, int& closed) noexcept {
  alignas(8) char buffer[4096];
  const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
  for (long at = 0; at < got;) {
    // struct linux_dirent64: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1), d_name.
    constexpr std::size_t kLengthAt = 16;
    constexpr std::size_t kNameAt = 19;
    unsigned short length = 0;
    std::memcpy(&length, buffer + at + kLengthAt, sizeof length);
    if (length == 0) return -1;
    const int fd = descriptor_named(buffer + at + kNameAt);
    if (fd >= first && fd != dir) {
      close(fd);
      ++closed;
    }
    at += length;
  }
  return got;
}

}  // namespace

int descriptor_close_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == -1 || limit.rlim_cur == RLIM_INFINITY)
    return kMaxNumberedClose;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kMaxNumberedClose));
}

bool close_listed_descriptors_from(int first) noexcept {
  const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir == -1) return false;
  // Until a pass over the whole list finds nothing left, so that an entry the directory's
  // position skipped while others were closed is still found. Nothing opens descriptors
  // meanwhile (the child has one thread), so the second pass finds none.
  bool done = false;
  for (int pass = 0; pass < 4 && !done; ++pass) {
    if (lseek(dir, 0, SEEK_SET) == -1) break;
    int closed = 0;
    long got = 0;
    while ((got = close_one_batch(dir, first, closed)) > 0) {
    }
    if (got == -1) break;
    done = closed == 0;
  }
  close(dir);
  return done;
}

void close_numbered_descriptors_from(int first, int limit) noexcept {
  for (int fd = std::max(first, 0); fd < limit; ++fd) close(fd);
}

void close_descriptors_from(int first, int limit) noexcept {
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
  if (close_listed_descriptors_from(first)) return;
  close_numbered_descriptors_from(first, limit);
}

}  // namespace varrowen
