#include "core/file_reading.h"

#include <array>
#include <fstream>
#include <system_error>

std::optional<std::string> read_file(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in pieces rather than by the size the file system reports: files under /proc report
  // none, and a file may grow while it is read.
  std::string text;
  std::array<char, 64 * 1024> piece;
  while (in) {
    in.read(piece.data(), piece.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > max_bytes - text.size()) return std::nullopt;
    text.append(piece.data(), got);
  }
  if (in.bad()) return std::nullopt;
  return text;
}
