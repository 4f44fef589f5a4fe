#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// Far beyond any settings file, authority bundle or page the program reads; keeps a wrong
// path (a device, a huge file) from eating the memory.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

// The whole content of `file`, byte for byte. Empty when it cannot be opened or read, is a
// folder, or holds more than `max_bytes`.
std::optional<std::string> read_file(const std::filesystem::path& file,
                                     std::size_t max_bytes = kMaxFileBytes);
