#pragma once

#include <filesystem>

#include "core/temporary_items.h"

namespace varrowen {

// The style sheet for one converter run: the built-in style followed by the user's own CSS
// file (if any), in a private temporary file (mode 0600) that is removed when this goes away.
// When the file cannot be made, path() is empty and the page is saved without the style.
class ConverterStyleFile {
 public:
  explicit ConverterStyleFile(const std::filesystem::path& user_style_sheet);
  ConverterStyleFile(const ConverterStyleFile&) = delete;
  ConverterStyleFile& operator=(const ConverterStyleFile&) = delete;

  const std::filesystem::path& path() const { return file_.path(); }

 private:
  TemporaryItem file_;  // one of temporary_items(), which the end of the program removes
};

}  // namespace varrowen
