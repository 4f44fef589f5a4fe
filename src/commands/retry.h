#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varrowen {

// What the command line says when there is nothing to retry.
inline constexpr std::string_view kNothingToRetry = "========没有需要重试的网页========";

// The addresses of the pages that the previous run gave up, from the failure list it left in
// `output_dir`: each once, in the list's order. Read before start-up deletes the list; saved
// again as the save command saves an address, so what still fails lands in the new list.
// Empty when there is no list or it holds no record. Throws std::runtime_error when a list is
// there but cannot be read (not a plain file, unreadable, over 16 MiB).
std::vector<std::string> addresses_to_retry(const std::filesystem::path& output_dir);

}  // namespace varrowen
