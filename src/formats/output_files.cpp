#include "formats/output_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/descriptor_io.h"
#include "core/unique_fd.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

void sync_folder(const fs::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || fsync(fd.get()) != 0)
    throw std::system_error(errno, std::generic_category(), "fsync " + folder.string());
}

// In the output folder, on the file system the final name is on.
std::string temporary_pattern() {
  return ".varrowen-" + std::to_string(getpid()) + "-folder-XXXXXX";
}

}  // namespace

void write_synced(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  if (const auto error = write_all(fd.get(), bytes, Deadline::max()))
    throw std::system_error(error, "write " + path.string());
  if (fsync(fd.get()) != 0)
    throw std::system_error(errno, std::generic_category(), "fsync " + path.string());
  if (::close(fd.release()) != 0)
    throw std::system_error(errno, std::generic_category(), "close " + path.string());
}

FolderInPlace::FolderInPlace(const fs::path& output_dir)
    : folder_(temporary_items().make_folder_in(output_dir, temporary_pattern())) {
  // Made private (0700); in place it is read like the files beside it.
  if (chmod(folder_.path().c_str(), 0755) != 0)
    throw std::system_error(errno, std::generic_category(), "chmod " + folder_.path().string());
}

void FolderInPlace::add(const std::string& file_name, std::string_view bytes) {
  write_synced(folder_.path() / file_name, bytes);
}

void FolderInPlace::put_in_place(const fs::path& target) {
  sync_folder(folder_.path());
  const fs::path& temporary = folder_.path();
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    exchanged_ = true;
  } else if (errno == ENOENT) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
      throw std::system_error(errno, std::generic_category(), "rename " + target.string());
  } else {
    throw std::system_error(errno, std::generic_category(), "rename " + target.string());
  }
  placed_ = target;
  sync_folder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
}

void FolderInPlace::put_back() noexcept {
  if (!placed_) return;
  const fs::path& temporary = folder_.path();
  if (exchanged_) {
    renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, placed_->c_str(), RENAME_EXCHANGE);
  } else {
    renameat2(AT_FDCWD, placed_->c_str(), AT_FDCWD, temporary.c_str(), RENAME_NOREPLACE);
  }
  placed_.reset();
}

void remove_folder(const fs::path& folder) noexcept {
  try {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) return;
    TemporaryItem aside =
        temporary_items().make_folder_in(folder.parent_path(), temporary_pattern());
    // Exchanged with an empty folder, which is then removed in its turn.
    if (renameat2(AT_FDCWD, aside.path().c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
      fs::remove(folder, error);
  } catch (...) {
    // Out of memory or a temporary name refused: the old folder stays, harmless.
  }
}

}  // namespace varrowen
