/*
 * Checks that read_file returns a file's bytes unchanged, and nullopt for a missing file, a folder
 * or a file over the given limit.
 */
#include "core/file_reading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

fs::path write(const fs::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // a caller reads it.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

TEST(FileReading, WholeFileByteForByte) {
  TempDir dir;
  std::string bytes = "line\r\n\xEF\xBB\xBF";
  bytes += '\0';
  bytes += std::string(200 * 1024, 'x');  // more than one piece
  EXPECT_EQ(read_file(write(dir.path() / "a", bytes)), bytes);
  EXPECT_EQ(read_file(write(dir.path() / "empty", "")), "");
  EXPECT_FALSE(read_file("/proc/self/stat").value_or("").empty()) << "files that report no size";
}

TEST(FileReading, NothingFromWhatIsNotAReadableFileOrTooLarge) {
  TempDir dir;
  EXPECT_EQ(read_file(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(read_file(dir.path()), std::nullopt);
  const fs::path file = write(dir.path() / "ten", "0123456789");
  // The limit is inclusive: ten bytes pass with 10 and fail with 9.
  EXPECT_EQ(read_file(file, 10), "0123456789");
  EXPECT_EQ(read_file(file, 9), std::nullopt);
}

}  // namespace

}  // namespace varrowen
