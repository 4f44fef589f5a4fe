#include "search/jsonp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnwrapJsonp, RemovesEveryNonOverlappingOccurrenceOfTheNameInOnePass) {
  struct Case {
    const char* name;
    std::string text;
    std::string unwrapped;
  };
  const Case cases[] = {
      // "aa" in "aaa" is one match and a left-over "a", not two overlapping matches.
      {"overlapping name", "aa(aaa)", "a"},
      {"self-overlapping name", "aba(ababa)", "ba"},
      // Removing "ab" from "aabb" leaves a new "ab": it stays, there is one pass only.
      {"no second pass", "ab(aabb)", "ab"},
      {"name at both ends", "cb(cb{\"a\":1}cb)cb", "{\"a\":1}"},
      {"almost the name", "abc(ab{\"x\":\"abd\"})", "ab{\"x\":\"abd\"}"},
      {"only brackets after the name", "cb(()))(", ""},
      {"strips opening then closing brackets", "cb()(x)(", "(x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unwrap_jsonp(c.text), c.unwrapped);
  }
}

// A long name that almost matches at every position of the rest. A search restarting at
// every position needs minutes here (its time grows with the square of the length); the test's
// time-out catches that.
TEST(UnwrapJsonp, LongNameAlmostMatchingEverywhereIsUnwrapped) {
  constexpr size_t kNameLength = 4'000'000;  // a 12 MB answer, well inside the body limit
  const std::string near_miss = std::string(kNameLength - 1, 'a') + "b";
  const std::string text = std::string(kNameLength, 'a') + "(" + near_miss + near_miss;
  EXPECT_EQ(unwrap_jsonp(text), near_miss + near_miss);
}

}  // namespace
