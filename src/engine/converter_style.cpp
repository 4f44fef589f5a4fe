#include "engine/converter_style.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

#include "core/descriptor_io.h"
#include "core/page_style.h"
#include "core/temporary_items.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view text) {
  return !varrowen::write_all(fd, text, Deadline::max());
}

}  // namespace

ConverterStyleFile::ConverterStyleFile(const fs::path& user_style_sheet) {
  const std::string style = page_style_sheet(user_style_sheet);
  try {
    // A private file (mode 0600): other users may not read what a page is printed with, nor put
    // their own file in its place.
    file_ = temporary_items().make_file("varrowen-style-XXXXXX.css",
                                        [&style](int fd) { return write_all(fd, style); });
  } catch (const std::system_error&) {
    // The page is saved without the style.
  }
}

}  // namespace varrowen
