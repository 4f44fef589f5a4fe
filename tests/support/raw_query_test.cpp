/*
 * Runs parse_raw_query, and percent_decode through it, over a table of raw queries and the pairs
 * expected in order. A new rule of the parser needs just another row.
 */
#include "support/raw_query.h"

#include <gtest/gtest.h>

namespace varrowen {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(RawQuery, SplitsAndDecodesLikeTheWireSaysOnly) {
  struct Case {
    const char* name;
    std::string raw;
    Pairs expected;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"empty pair skipped, empty value kept", "a=1&&b=", {{"a", "1"}, {"b", ""}}},
      {"name alone", "k", {{"k", ""}}},
      {"value alone", "=v", {{"", "v"}}},
      {"plus stays plus", "a+b=c+d", {{"a+b", "c+d"}}},
      {"percent-encoded UTF-8", "v=%e4%b8%ad", {{"v", "中"}}},
      {"broken escapes kept", "v=%zz%4", {{"v", "%zz%4"}}},
      {"lone percent at end", "v=%41%", {{"v", "A%"}}},
      {"second equals sign is value", "v=a=b", {{"v", "a=b"}}},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since the rows share one EXPECT_EQ line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_raw_query(c.raw), c.expected);
  }
}

}  // namespace

}  // namespace varrowen
