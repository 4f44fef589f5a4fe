#pragma once

#include <filesystem>

namespace varrowen {

// The style sheet for one converter run: the built-in style followed by the user's own CSS
// file (if any), in a private temporary file (mode 0600) that is removed when this goes away.
// When the file cannot be made, path() is empty and the page is saved without the style.
class ConverterStyleFile {
 public:
  explicit ConverterStyleFile(const std::filesystem::path& user_style_sheet);
  ~ConverterStyleFile();
  ConverterStyleFile(const ConverterStyleFile&) = delete;
  ConverterStyleFile& operator=(const ConverterStyleFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes every style file still in use, and from now on no new one is made; for the moment
// the program ends without running the destructors of the attempts still going (a signal, the
// window closed). Never fails.
void remove_live_style_files() noexcept;

}  // namespace varrowen
