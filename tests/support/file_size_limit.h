#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace varrowen {

// Stands in for a full disk without mounting one: while this lives, no file of this process or
// of the children it starts may grow past `limit` bytes. Writes past it are cut short and then
// fail with EFBIG, as on a full disk they would with ENOSPC (SIGXFSZ, which would kill the
// writer instead, is ignored, and children inherit that).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace varrowen
