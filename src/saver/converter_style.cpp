#include "saver/converter_style.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_reading.h"
#include "saver/pdf_style.h"

namespace fs = std::filesystem;

namespace {

// A style sheet is small; a larger file is not one, and reading it has to stop somewhere.
constexpr std::size_t kMaxUserStyleSheet = 1 << 20;

// The user's CSS, or nothing when there is none or it cannot be read whole.
std::string read_user_style_sheet(const fs::path& file) {
  if (file.empty()) return {};
  auto read = read_plain_file(file, kMaxUserStyleSheet);
  if (auto* text = std::get_if<std::string>(&read)) return std::move(*text);
  return {};
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

ConverterStyleFile::ConverterStyleFile(const fs::path& user_style_sheet) {
  std::error_code error;
  const fs::path dir = fs::temp_directory_path(error);
  if (error) return;
  // mkstemps creates the file with mode 0600: other users may not read what a page is
  // printed with, nor put their own file in its place.
  std::string pattern = (dir / "varrowen-style-XXXXXX.css").string();
  const int fd = mkstemps(pattern.data(), 4);
  if (fd == -1) return;
  const std::string user = read_user_style_sheet(user_style_sheet);
  // A newline first, so that an unclosed comment at the end of ours cannot swallow theirs.
  const bool written = write_all(fd, kPdfStyleSheet) && write_all(fd, "\n") && write_all(fd, user);
  const bool closed = close(fd) == 0;
  if (written && closed) {
    path_ = pattern;
  } else {
    unlink(pattern.c_str());
  }
}

ConverterStyleFile::~ConverterStyleFile() {
  if (!path_.empty()) unlink(path_.c_str());
}
