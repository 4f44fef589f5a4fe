#pragma once

#include <filesystem>
#include <string_view>

#include "core/unique_fd.h"

namespace varrowen {

// The steps that make a file last through a crash: its bytes synced before it is given its
// name, and the folder synced once the name is in it. All but the last throw std::system_error
// naming the step and the path.

// Writes `bytes` to a new file at `path` (mode 0644 less the umask), syncs and closes it.
void write_synced(const std::filesystem::path& path, std::string_view bytes);

// Syncs what has been written to the file at `path`.
void sync_file(const std::filesystem::path& path);

// Syncs the names in `folder` (a rename into it then lasts through a crash).
void sync_folder(const std::filesystem::path& folder);

// Opens `folder` for sync_folder_after_rename(): before the rename, so that a folder that
// cannot be opened is known while nothing has been renamed yet.
UniqueFd open_folder(const std::filesystem::path& folder);
// Syncs the folder opened as `folder` (at `path`) once a rename has put a file or folder in
// place in it. What was renamed is in place either way: a failure is said on standard error (a
// crash may yet lose the new name), not thrown at a writer that would take its output for
// unwritten.
void sync_folder_after_rename(const UniqueFd& folder, const std::filesystem::path& path) noexcept;

}  // namespace varrowen
