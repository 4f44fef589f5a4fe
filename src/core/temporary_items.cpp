#include "core/temporary_items.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "core/unique_fd.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFilledPart = "XXXXXX";

// A process killed a moment before may still be writing into a folder: one that fills again
// while it is removed is tried again.
void remove_item(const fs::path& path) noexcept {
  for (int tries = 0; tries < 3; ++tries) {
    try {
      std::error_code error;
      fs::remove_all(path, error);
      if (!error) return;
    } catch (...) {
      // Out of memory: the next try may find some.
    }
  }
}

bool folder_exists(const fs::path& path) noexcept {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

}  // namespace

TemporaryItem::TemporaryItem(TemporaryItem&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), path_(std::move(other.path_)) {
  other.path_.clear();
}

TemporaryItem& TemporaryItem::operator=(TemporaryItem&& other) noexcept {
  if (this != &other) {
    remove();
    registry_ = std::exchange(other.registry_, nullptr);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void TemporaryItem::remove() noexcept {
  if (registry_ != nullptr) registry_->release(path_);
  registry_ = nullptr;
  path_.clear();
}

TemporaryItem TemporaryItems::make(const fs::path& parent, std::string_view name_pattern, Kind kind,
                                   UniqueFd* opened) {
  const auto filled = name_pattern.rfind(kFilledPart);
  const std::size_t suffix =
      filled == std::string_view::npos ? 0 : name_pattern.size() - filled - kFilledPart.size();
  if (filled == std::string_view::npos || (kind == Kind::folder && suffix != 0) ||
      name_pattern.find('/') != std::string_view::npos) {
    throw std::invalid_argument("not a temporary name pattern: " + std::string(name_pattern));
  }
  std::string name = (parent / name_pattern).string();
  fs::path made;
  const std::lock_guard lock(mutex_);
  if (ended_) throw std::system_error(ECANCELED, std::generic_category(), "the program is ending");
  if (kind == Kind::file) {
    UniqueFd fd(mkstemps(name.data(), static_cast<int>(suffix)));
    if (!fd) throw std::system_error(errno, std::generic_category(), "mkstemps");
    *opened = std::move(fd);
  } else if (mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  try {
    made = name;
    items_.emplace(made, kind);
  } catch (...) {
    if (opened != nullptr) opened->reset();
    remove_item(name);
    throw;
  }
  return TemporaryItem(*this, std::move(made));
}

TemporaryItem TemporaryItems::make_file(std::string_view name_pattern,
                                        const std::function<bool(int fd)>& write) {
  UniqueFd fd;
  TemporaryItem file = make(fs::temp_directory_path(), name_pattern, Kind::file, &fd);
  if (!write(fd.get())) {
    const int error = errno;
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), "write");
  }
  // A file system may report a failed write only when the file is closed.
  if (::close(fd.release()) != 0) throw std::system_error(errno, std::generic_category(), "close");
  return file;
}

TemporaryItem TemporaryItems::make_folder(std::string_view name_pattern) {
  return make(fs::temp_directory_path(), name_pattern, Kind::folder, nullptr);
}

TemporaryItem TemporaryItems::make_folder_in(const fs::path& parent,
                                             std::string_view name_pattern) {
  return make(fs::absolute(parent), name_pattern, Kind::folder, nullptr);
}

void TemporaryItems::release(const fs::path& path) noexcept {
  // Removed and forgotten under one lock: the end never removes a name given up already, which
  // may be another's by then.
  const std::lock_guard lock(mutex_);
  const auto item = items_.find(path);
  if (item == items_.end()) return;  // the end removed it
  remove_item(path);
  items_.erase(item);
}

void TemporaryItems::remove_all(const LookAgain& look_again) noexcept {
  // Held to the end: a worker that makes or gives up an item meanwhile waits until all is
  // removed, so that an attempt the ending program abandoned goes no further than that.
  const std::unique_lock lock(mutex_, kEndLockLimit);
  if (!lock.owns_lock()) return;
  ended_ = true;
  bool any_folder = false;
  for (const auto& [path, kind] : items_) {
    remove_item(path);
    any_folder = any_folder || kind == Kind::folder;
  }
  try {
    const auto step = std::max(look_again.interval, std::chrono::milliseconds(1));
    for (auto waited = std::chrono::milliseconds(0); any_folder; waited += step) {
      // Asked before the look: a writer that had ended by then can add nothing after it.
      const bool writers_ended = look_again.writers_ended();
      for (const auto& [path, kind] : items_)
        if (kind == Kind::folder && folder_exists(path)) remove_item(path);
      if (writers_ended || waited >= look_again.limit) break;
      look_again.sleep(step);
    }
  } catch (...) {
    // A look that cannot be made (out of memory) ends the end: the first removal is done.
  }
  items_.clear();
}

TemporaryItems& temporary_items() {
  static TemporaryItems items;
  return items;
}

}  // namespace varrowen
