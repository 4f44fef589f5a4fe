#include <gtest/gtest.h>

#include "search/jsonp.h"
#include "search/query.h"

namespace varrowen {

namespace {

TEST(QueryValue, EncodesAllButUnreservedBytes) {
  EXPECT_EQ(encode_query_value("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(encode_query_value("c++ 中文"), "c%2B%2B%20%E4%B8%AD%E6%96%87");
  EXPECT_EQ(encode_query_value("a&b=c#d/e?f%"), "a%26b%3Dc%23d%2Fe%3Ff%25");
  // Exactly the bytes of the view: none past its end, none cut at a NUL.
  EXPECT_EQ(encode_query_value(std::string_view("abc").substr(0, 2)), "ab");
  EXPECT_EQ(encode_query_value(std::string_view("abc").substr(1, 0)), "");
  EXPECT_EQ(encode_query_value(std::string_view("a\0b", 3)), "a%00b");
}

TEST(Jsonp, UnwrapsLikeTheServiceAnswersIt) {
  struct Case {
    const char* text;
    const char* json;
  };
  for (const Case& c : {
           Case{"cb({\"a\":1})", "{\"a\":1}"},
           Case{"cb(({\"a\":\"cb\"}))", "{\"a\":\"\"}"},  // the callback name goes everywhere
           Case{"cb({\"a\":1});", "{\"a\":1});"},         // a trailing ";" is not stripped
           Case{"({\"a\":1})", "{\"a\":1}"},
           Case{"{\"a\":1}", ""},  // no "(": the whole text is the name
           Case{"", ""},
       })
    EXPECT_EQ(unwrap_jsonp(c.text), c.json) << c.text;
}

}  // namespace

}  // namespace varrowen
