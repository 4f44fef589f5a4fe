#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace varrowen {

class TemporaryItems;
class UniqueFd;

// One private file or folder under the temporary folder, removed with all it holds when this
// goes away, unless the end of the program has removed it already (what has that name then is
// no longer ours). An empty one stands for none.
class TemporaryItem {
 public:
  TemporaryItem() = default;
  TemporaryItem(TemporaryItem&& other) noexcept;
  TemporaryItem& operator=(TemporaryItem&& other) noexcept;
  TemporaryItem(const TemporaryItem&) = delete;
  TemporaryItem& operator=(const TemporaryItem&) = delete;
  ~TemporaryItem() { remove(); }

  const std::filesystem::path& path() const { return path_; }

  // Removes it now; it is empty afterwards.
  void remove() noexcept;

 private:
  friend class TemporaryItems;
  TemporaryItem(TemporaryItems& registry, std::filesystem::path path)
      : registry_(&registry), path_(std::move(path)) {}

  TemporaryItems* registry_ = nullptr;
  std::filesystem::path path_;
};

// How the end of the program looks again at the folders it removed: a process killed a moment
// before may still be taking its last step, writing a file into one and so making it anew.
struct LookAgain {
  // Whether every process that could write into them has ended. Once it has, one more look
  // finds all there is to find; by default none writes.
  std::function<bool()> writers_ended = [] { return true; };
  // Until then the folders are looked at every `interval`, for at most `limit`.
  std::chrono::milliseconds interval{20};
  std::chrono::milliseconds limit{1000};
  // How the wait between two looks is spent: a test may count the rounds here.
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds step) {
    std::this_thread::sleep_for(step);
  };
};

// The temporary files and folders of this process. Each is known from the moment it exists
// (made and registered in one step), so that the end of the program, which does not unwind
// the work still going on, can remove every one left; after the end none is made any more.
class TemporaryItems {
 public:
  TemporaryItems() = default;
  TemporaryItems(const TemporaryItems&) = delete;
  TemporaryItems& operator=(const TemporaryItems&) = delete;

  // A new file of mode 0600, named from `name_pattern` (one "XXXXXX" that mkstemps fills,
  // e.g. "name-XXXXXX.css"), filled by `write` (given its descriptor; false when it failed):
  // whole, or not made. Others may neither read it nor put a file of their own in its place.
  // Throws std::system_error when it cannot be made, and once the end has come.
  TemporaryItem make_file(std::string_view name_pattern, const std::function<bool(int fd)>& write);

  // A new empty folder of mode 0700, named from `name_pattern` (ending in "XXXXXX", which
  // mkdtemp fills). Throws std::system_error when it cannot be made, and once the end has come.
  TemporaryItem make_folder(std::string_view name_pattern);
  // The same in `parent` instead of the temporary folder: a folder of files that is to be
  // renamed into place there (on the same file system) once whole.
  TemporaryItem make_folder_in(const std::filesystem::path& parent, std::string_view name_pattern);

  // The end: removes every item still there, and from now on none is made. Folders removed
  // are looked at again as `look_again` says (which must not use this registry); with none,
  // the end does not wait at all. A worker that makes or gives up an item meanwhile waits for
  // the end. The end waits at most kEndLockLimit for one doing so already (stuck on a file
  // system, say, and abandoned by the ending program), and removes nothing if it is still at it.
  void remove_all(const LookAgain& look_again = {}) noexcept;

  static constexpr auto kEndLockLimit = std::chrono::seconds(1);

 private:
  friend class TemporaryItem;
  enum class Kind { file, folder };

  // Makes the item and registers it under one lock: the end cannot miss one being made. A
  // file's descriptor is put in `opened`.
  TemporaryItem make(const std::filesystem::path& parent, std::string_view name_pattern, Kind kind,
                     UniqueFd* opened);
  void release(const std::filesystem::path& path) noexcept;

  std::timed_mutex mutex_;
  std::map<std::filesystem::path, Kind> items_;
  bool ended_ = false;
};

// Those of this program.
TemporaryItems& temporary_items();

}  // namespace varrowen
