#include "commands/output_folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "core/program_files.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

// A first run holds the folder alone only while it deletes the old failure list; a run that
// meets that waits for it, but never longer than this.
constexpr auto kWaitForFirstRun = 5s;

enum class Lock { taken, busy, unsupported };

// An open file description lock on the whole file: it belongs to this open file, not to the
// process, so it is never shared with (or lost to) another open of the same file in this
// process, and it goes when the run ends, however it ends.
Lock try_lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Lock::taken;
  return errno == EAGAIN || errno == EACCES ? Lock::busy : Lock::unsupported;
}

}  // namespace

OutputFolderLock OutputFolderLock::join(const std::filesystem::path& output_dir,
                                        const std::function<void()>& first_run) {
  const std::filesystem::path file = output_dir / std::string(kFolderLockName);
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) {
    first_run();
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + kWaitForFirstRun;
  for (;;) {
    switch (try_lock(fd.get(), F_WRLCK)) {
      case Lock::taken:
        first_run();
        // Held alone, the lock becomes a shared one in one step: no run can slip in between.
        if (try_lock(fd.get(), F_RDLCK) != Lock::taken) return {};
        return OutputFolderLock(std::move(fd));
      case Lock::unsupported:
        first_run();
        return {};
      case Lock::busy:
        break;
    }
    // Another run holds the folder: shared, it is working there; alone, it is a first run
    // about to share it.
    if (try_lock(fd.get(), F_RDLCK) == Lock::taken) return OutputFolderLock(std::move(fd));
    if (std::chrono::steady_clock::now() > deadline) return {};
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace varrowen
