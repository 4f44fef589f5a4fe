/*
 * Reads, writes and lists files for tests: a failed read gives an empty string, while a failed
 * write or listing throws.
 */
#include "support/files.h"

#include <fstream>
#include <stdexcept>

#include "core/file_reading.h"

namespace varrowen {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& file) {
  return read_file(file).value_or("");
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  // Flushing here brings out a failed open or a full disk, which the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

}  // namespace varrowen
