#pragma once

#include <filesystem>

#include "core/temporary_items.h"

namespace varrowen {

// A browser's private user-data folder (mode 0700) under the temporary folder, made empty and
// removed with all it holds when this goes away. It is one of temporary_items(), so the end of
// the program removes it should that come before its owner does, and looks again at it for a
// moment, while the browser it killed may still be writing its last file there.
class BrowserProfile {
 public:
  // Throws std::system_error when no folder can be made, and once the program is ending.
  BrowserProfile() : folder_(temporary_items().make_folder("varrowen-browser-XXXXXX")) {}

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryItem folder_;
};

}  // namespace varrowen
