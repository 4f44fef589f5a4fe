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

// The first `max_bytes` of `file`: all of a shorter one, none of one that cannot be read.
std::string file_start(const std::filesystem::path& file, std::size_t max_bytes);

// Writes `bytes` to a new file at `path` (mode 0644 less the umask) and syncs it. Throws
// std::system_error.
void write_synced(const std::filesystem::path& path, std::string_view bytes);

// Puts an entry of the output folder (a file or a folder of files, written and synced under a
// temporary name) at its final name by exchange (renameat2), so that no moment is without one
// of them, and syncs the folder. The earlier entry of that name, if any, is then at the
// temporary name, which its owner removes in the end; until then put_back() can undo it.
class Exchange {
 public:
  // Throws std::system_error, leaving `target` as it was.
  void put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& target);
  // The earlier entry (or none) is at the target again, the new one at the temporary name.
  void put_back() noexcept;

 private:
  std::filesystem::path temporary_;
  std::optional<std::filesystem::path> placed_;  // where it was put
  bool exchanged_ = false;                       // an earlier entry is at the temporary name
};

// A folder of files made under a temporary name in the output folder and put in place whole,
// as PartFile does for one file, by Exchange: so that a crash, a full disk or Ctrl-C leaves
// either the earlier folder or the new one. Until it is put in place, and the earlier folder
// once it is, stays under the temporary name, removed when this goes away (or by the end of
// the program).
class FolderInPlace {
 public:
  explicit FolderInPlace(const std::filesystem::path& output_dir);
  FolderInPlace(const FolderInPlace&) = delete;
  FolderInPlace& operator=(const FolderInPlace&) = delete;

  // Adds a file, written and synced.
  void add(const std::string& file_name, std::string_view bytes);
  // Puts the folder at `target`. Throws std::system_error, leaving `target` as it was.
  void put_in_place(const std::filesystem::path& target);
  // Undoes put_in_place() when what goes with the folder could not be written: the earlier
  // folder (or none) is at `target` again.
  void put_back() noexcept { exchange_.put_back(); }

 private:
  TemporaryItem folder_;
  Exchange exchange_;
};

// Removes `folder` (a folder of the output folder the new output no longer has) by moving it
// to a temporary name first, so that it is gone from its name at once; best effort.
void remove_folder(const std::filesystem::path& folder) noexcept;

}  // namespace varrowen
