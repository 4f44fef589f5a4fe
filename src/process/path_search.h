#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace varrowen {

// Finding the programs the children run.

// `file` as an absolute path (as it is, should that fail), when it is a regular file this
// process may run; nothing otherwise. Absolute, so that it stays right should the working
// directory change.
std::optional<std::filesystem::path> executable_at(const std::filesystem::path& file);

// The first `name` on the PATH that executable_at() takes; nothing when there is none, or no
// PATH. An empty entry, which would mean the working directory, is passed over: a program is
// never taken from wherever the program was started.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace varrowen
