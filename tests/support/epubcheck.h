#pragma once

#include <filesystem>
#include <string>

namespace varrowen {

// The shell command that checks `epub` with epubcheck, writing what it says to `report`.
// Java opens a file by a name it encodes as the locale says: without a UTF-8 locale (a minimal
// system has none set) a Chinese name is not found. The check runs in C.UTF-8, which every
// Debian system has, whatever the caller's locale.
std::string epubcheck_command(const std::filesystem::path& epub,
                              const std::filesystem::path& report);

}  // namespace varrowen
