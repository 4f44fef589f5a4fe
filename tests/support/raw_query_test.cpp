#include "support/raw_query.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(RawQuery, SplitsAndDecodesLikeTheWireSaysOnly) {
  const struct {
    std::string raw;
    Pairs expected;
  } cases[] = {
      {"", {}},
      {"a=1&&b=", {{"a", "1"}, {"b", ""}}},
      {"k", {{"k", ""}}},
      {"=v", {{"", "v"}}},
      {"a+b=c+d", {{"a+b", "c+d"}}},
      {"v=%e4%b8%ad", {{"v", "中"}}},
      {"v=%zz%4", {{"v", "%zz%4"}}},
      {"v=%41%", {{"v", "A%"}}},
      {"v=a=b", {{"v", "a=b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_raw_query(c.raw), c.expected) << c.raw;
}

}  // namespace
