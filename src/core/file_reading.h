#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace varrowen {

// Far beyond any settings file, authority bundle or page the program reads; keeps a wrong
// path (a device, a huge file) from eating the memory.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

// The whole content of `file`, byte for byte. Empty when it cannot be opened or read, is a
// folder, or holds more than `max_bytes`.
std::optional<std::string> read_file(const std::filesystem::path& file,
                                     std::size_t max_bytes = kMaxFileBytes);

// The first `max_bytes` of `file`: all of a shorter one, none of one that cannot be read.
std::string file_start(const std::filesystem::path& file, std::size_t max_bytes);

// Why a file the user names (the settings, the extra authorities) was not read.
struct FileRefusal {
  enum class Kind { missing, unreadable, not_plain_file, too_large };
  Kind kind;
  std::string detail;  // the system's own words where it gave any, else empty
};

// A file the user names, read only when it is a plain file (a folder, pipe or device could not
// be read or would never end) of at most `max_bytes`: a larger one is refused by its size
// before any of it is read.
std::variant<std::string, FileRefusal> read_plain_file(const std::filesystem::path& file,
                                                       std::size_t max_bytes);

}  // namespace varrowen
