/*
 * Writes go to a temporary name in the target's own folder, and commit() renames that file over
 * the target.
 */
#include "core/part_file.h"

#include <string>
#include <system_error>

#include "core/synced_file.h"
#include "core/unfinished_output.h"

namespace varrowen {

namespace fs = std::filesystem;

PartFile::PartFile(fs::path target)
    : target_(std::move(target)),
      path_(unfinished_file_path(
          target_.parent_path().empty() ? fs::path(".") : target_.parent_path(),
          target_.extension().string() + ".part")) {}

PartFile::~PartFile() {
  if (!committed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

void PartFile::commit() {
  sync_file(path_);
  const fs::path folder_path = target_.parent_path();
  // Opened before the rename, so a folder that cannot be opened throws while the destructor can
  // still remove the temporary file.
  const UniqueFd folder = open_folder(folder_path);
  fs::rename(path_, target_);
  committed_ = true;
  sync_folder_after_rename(folder, folder_path);
}

}  // namespace varrowen
