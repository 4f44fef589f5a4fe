/*
 * Fills a folder under a temporary name and swaps it with the one at the final name by a single
 * rename. After a swap the earlier folder sits under the temporary name, which is why put_back()
 * can restore it by swapping again, until the object goes away. remove_folder() uses the same
 * exchange, with an empty folder as the partner.
 */
#include "formats/output_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/synced_file.h"
#include "core/unfinished_output.h"

namespace varrowen {

namespace fs = std::filesystem;

FolderInPlace::FolderInPlace(const fs::path& output_dir)
    : folder_(temporary_items().make_folder_in(output_dir, unfinished_folder_pattern())) {
  // Made private (0700); in place it is read like the files beside it.
  if (chmod(folder_.path().c_str(), 0755) != 0)
    throw std::system_error(errno, std::generic_category(), "chmod " + folder_.path().string());
}

void FolderInPlace::add(const std::string& file_name, std::string_view bytes) {
  write_synced(folder_.path() / file_name, bytes);
}

void FolderInPlace::put_in_place(const fs::path& target) {
  sync_folder(folder_.path());
  const fs::path parent_path = target.parent_path();
  // Opened before the rename, so that a failure here throws while the target is still untouched.
  const UniqueFd parent = open_folder(parent_path);
  const fs::path& temporary = folder_.path();
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    exchanged_ = true;
  } else if (errno == ENOENT) {
    // With nothing at the target there is no partner to exchange with. RENAME_NOREPLACE makes this
    // fail if something has appeared there since, rather than replace it.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
      throw std::system_error(errno, std::generic_category(), "rename " + target.string());
  } else {
    throw std::system_error(errno, std::generic_category(), "rename " + target.string());
  }
  placed_ = target;
  sync_folder_after_rename(parent, parent_path);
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
    // symlink_status looks at the link itself, so a symbolic link to a folder is left alone, as is
    // a missing name.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return;
    TemporaryItem aside =
        temporary_items().make_folder_in(folder.parent_path(), unfinished_folder_pattern());
    // Exchanged with an empty folder, which is then removed in its turn.
    if (renameat2(AT_FDCWD, aside.path().c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
      fs::remove(folder, error);
  } catch (...) {
    // Out of memory or a temporary name refused: the old folder stays, harmless.
  }
}

}  // namespace varrowen
