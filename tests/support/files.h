#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace varrowen {

// Whole-file reads and writes for tests; a file that cannot be read reads as empty.
std::string file_bytes(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);
// The names of the entries of a folder, e.g. to show that nothing else was left in it.
std::set<std::string> names_in(const std::filesystem::path& dir);

}  // namespace varrowen
