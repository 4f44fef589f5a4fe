#include "search/jsonp.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {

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

// A name that almost matches at every position of the rest: each near miss must be kept whole
// and the real occurrences still found, wherever a partial match breaks off. (How long a long
// one takes is measured by bench/hostile_input_bench.cpp.)
TEST(UnwrapJsonp, NameAlmostMatchingEverywhereIsUnwrapped) {
  for (const size_t name_length : {2u, 3u, 17u, 1000u}) {
    SCOPED_TRACE(name_length);
    const std::string name(name_length, 'a');
    const std::string near_miss = std::string(name_length - 1, 'a') + "b";
    const std::string text = name + "(" + near_miss + near_miss + name + near_miss + ")" + name;
    EXPECT_EQ(unwrap_jsonp(text), near_miss + near_miss + near_miss);
  }
}

}  // namespace

}  // namespace varrowen
