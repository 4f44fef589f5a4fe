#include "core/file_reading.h"

#include <array>
#include <fstream>
#include <system_error>

namespace varrowen {

std::string file_start(const std::filesystem::path& file, std::size_t max_bytes) {
  std::ifstream in(file, std::ios::binary);
  std::string start(max_bytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(max_bytes));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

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

std::variant<std::string, FileRefusal> read_plain_file(const std::filesystem::path& file,
                                                       std::size_t max_bytes) {
  using Kind = FileRefusal::Kind;
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return FileRefusal{Kind::missing, {}};
  if (error) return FileRefusal{Kind::unreadable, error.message()};
  if (status.type() != std::filesystem::file_type::regular)
    return FileRefusal{Kind::not_plain_file, {}};
  if (std::filesystem::file_size(file, error) > max_bytes && !error)
    return FileRefusal{Kind::too_large, {}};
  // Read with the same bound, in case it grows meanwhile.
  std::optional<std::string> text = read_file(file, max_bytes);
  if (!text) return FileRefusal{Kind::unreadable, {}};
  return std::move(*text);
}

}  // namespace varrowen
