/*
 * Gives a writer a temporary path in the output folder and later moves the finished file to its
 * final name. The writer fills path() and then calls commit(); without a successful rename the
 * destructor deletes the temporary file.
 */
#include "core/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "core/unique_fd.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

void sync_path(const fs::path& path, int flags) {
  const UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  if (fsync(fd.get()) != 0)
    throw std::system_error(errno, std::generic_category(), "fsync " + path.string());
}

}  // namespace

PartFile::PartFile(const fs::path& output_dir, std::string_view what) {
  // Shared by all instances, so names differ within a process, as the process id makes them differ
  // between running ones.
  static std::atomic<unsigned long long> counter{0};
  // ".varrowen-<pid>-" and ".pdf.part", as the converter's own temporary files are named.
  path_ = fs::absolute(output_dir) /
          (".varrowen-" + std::to_string(getpid()) + "-" + std::string(what) +
           std::to_string(counter.fetch_add(1)) + ".pdf.part");
}

PartFile::~PartFile() {
  if (!committed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

void PartFile::commit(const fs::path& target) {
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // incomplete data.
  sync_path(path_, O_RDONLY);
  fs::rename(path_, target);
  committed_ = true;
  // A bare file name has an empty parent path, which stands for the current folder.
  sync_path(target.parent_path().empty() ? fs::path(".") : target.parent_path(),
            O_RDONLY | O_DIRECTORY);
}

}  // namespace varrowen
