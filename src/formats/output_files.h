#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/temporary_items.h"

namespace varrowen {

// Where a written file names the address it was saved from (the front matter, the HTML's head):
// within its start, all that is read of a file of any size.
inline constexpr std::size_t kSourceHeadBytes = 64 * 1024;

// A folder of files made under a temporary name in the output folder and put in place whole,
// as PartFile does for one file: written and synced, then swapped with the folder of the final
// name (renameat2's exchange, so that no moment is without one of them), so that a crash, a
// full disk or Ctrl-C leaves either the earlier folder or the new one. Until it is put in
// place, and the earlier folder once it is, stays under the temporary name, removed when this
// goes away (or by the end of the program).
class FolderInPlace {
 public:
  explicit FolderInPlace(const std::filesystem::path& output_dir);
  FolderInPlace(const FolderInPlace&) = delete;
  FolderInPlace& operator=(const FolderInPlace&) = delete;

  // Adds a file, written and synced.
  void add(const std::string& file_name, std::string_view bytes);
  // Puts the folder at `target`. Throws std::system_error, leaving `target` as it was; once
  // the folder is there, it stays whether or not the folder it is in can be synced.
  void put_in_place(const std::filesystem::path& target);
  // Undoes put_in_place() when what goes with the folder could not be written: the earlier
  // folder (or none) is at `target` again.
  void put_back() noexcept;

 private:
  TemporaryItem folder_;
  std::optional<std::filesystem::path> placed_;  // where it was put
  bool exchanged_ = false;                       // an earlier folder is at the temporary name
};

// Removes `folder` (a folder of the output folder the new output no longer has) by moving it
// to a temporary name first, so that it is gone from its name at once; best effort.
void remove_folder(const std::filesystem::path& folder) noexcept;

}  // namespace varrowen
