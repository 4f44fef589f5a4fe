#include "core/byte_count.h"

#include <gtest/gtest.h>

namespace varrowen {

namespace {

// The largest whole unit names the size; a size that is none is told in bytes, never rounded.
TEST(DescribeBytes, NamesTheLargestWholeUnit) {
  struct Case {
    std::uintmax_t bytes;
    const char* said;
  };
  const Case cases[] = {
      {std::uintmax_t{1} << 30, "1 GiB"},
      {std::uintmax_t{3} << 30, "3 GiB"},
      {std::uintmax_t{1536} << 20, "1536 MiB"},
      {std::uintmax_t{64} << 20, "64 MiB"},
      {(std::uintmax_t{1} << 20) + 1, "1048577 bytes"},
      {1000, "1000 bytes"},
      {0, "0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(describe_bytes(c.bytes), c.said);
  }
}

}  // namespace

}  // namespace varrowen
