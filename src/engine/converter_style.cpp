#include "engine/converter_style.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/pdf_style.h"
#include "process/descriptor_io.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view text) {
  return !varrowen::write_all(fd, text, Deadline::max());
}

// The style files of the attempts going on, so that the program can remove them when it ends
// without unwinding those attempts. A file is made and registered under one lock, so the last
// sweep cannot miss one being made, and once swept none is made any more.
class LiveFiles {
 public:
  // Makes a file from the mkstemps `pattern` (which then holds its name) and gives its open
  // descriptor, or -1; none once swept.
  int create(std::string& pattern) {
    const std::lock_guard lock(mutex_);
    if (swept_) return -1;
    const int fd = mkstemps(pattern.data(), 4);
    if (fd == -1) return -1;
    try {
      files_.insert(pattern);
    } catch (...) {
      close(fd);
      unlink(pattern.c_str());
      return -1;
    }
    return fd;
  }

  // Removes a file made by create(), unless the sweep removed it already.
  void remove(const std::string& file) noexcept {
    const std::lock_guard lock(mutex_);
    if (files_.erase(file) > 0) unlink(file.c_str());
  }

  void remove_all() noexcept {
    // Waits at most a second: a worker abandoned inside create() must not hold up the end.
    const std::unique_lock lock(mutex_, std::chrono::seconds(1));
    if (!lock.owns_lock()) return;
    for (const std::string& file : files_) unlink(file.c_str());
    files_.clear();
    swept_ = true;
  }

 private:
  std::timed_mutex mutex_;
  std::set<std::string> files_;
  bool swept_ = false;
};

LiveFiles live_files;

}  // namespace

ConverterStyleFile::ConverterStyleFile(const fs::path& user_style_sheet) {
  std::error_code error;
  const fs::path dir = fs::temp_directory_path(error);
  if (error) return;
  const std::string style = print_style_sheet(user_style_sheet);
  // mkstemps creates the file with mode 0600: other users may not read what a page is
  // printed with, nor put their own file in its place.
  std::string pattern = (dir / "varrowen-style-XXXXXX.css").string();
  const int fd = live_files.create(pattern);
  if (fd == -1) return;
  const bool written = write_all(fd, style);
  const bool closed = close(fd) == 0;
  if (written && closed) {
    path_ = pattern;
  } else {
    live_files.remove(pattern);
  }
}

ConverterStyleFile::~ConverterStyleFile() {
  if (!path_.empty()) live_files.remove(path_.string());
}

void remove_live_style_files() noexcept {
  live_files.remove_all();
}

}  // namespace varrowen
