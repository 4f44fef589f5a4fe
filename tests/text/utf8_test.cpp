/*
 * Holds is_valid_utf8 to strict UTF-8 with one table of byte strings, well-formed ones first, and
 * a loop that names the failing row.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace varrowen {

namespace {

using namespace std::string_view_literals;

struct Case {
  const char* name;
  std::string_view bytes;
  bool valid;
};

// The rows sit on both sides of each limit: ED 9F BF and EE 80 80 enclose the surrogates, and F4
// 8F BF BF is the last code point while F4 90 80 80 would be the next. Overlong forms spell a
// character in more bytes than it needs, as C0 AF does for "/". The CESU-8 row is U+1F600 written
// as two surrogates, whose proper form is the four-byte row F0 9F 98 80. The sv suffix keeps the
// byte after the NUL in "a\0b".
constexpr Case kCases[] = {
    {"empty", ""sv, true},
    {"ASCII", "plain text"sv, true},
    {"U+0000 inside", "a\0b"sv, true},
    {"two bytes", "\xC3\xA9"sv, true},
    {"three bytes", "\xE4\xB8\xAD\xE6\x96\x87"sv, true},
    {"four bytes", "\xF0\x9F\x98\x80"sv, true},
    {"last before surrogates U+D7FF", "\xED\x9F\xBF"sv, true},
    {"first after surrogates U+E000", "\xEE\x80\x80"sv, true},
    {"U+FFFF", "\xEF\xBF\xBF"sv, true},
    {"U+10000", "\xF0\x90\x80\x80"sv, true},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"sv, true},

    {"overlong two bytes C0", "\xC0\xAF"sv, false},
    {"overlong two bytes C1", "\xC1\xBF"sv, false},
    {"overlong three bytes", "\xE0\x80\xAF"sv, false},
    {"overlong three bytes, top", "\xE0\x9F\xBF"sv, false},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF"sv, false},
    {"high surrogate", "\xED\xA0\x80"sv, false},
    {"low surrogate", "\xED\xBF\xBF"sv, false},
    {"surrogate pair as CESU-8", "\xED\xA0\xBD\xED\xB8\x80"sv, false},
    {"above U+10FFFF", "\xF4\x90\x80\x80"sv, false},
    {"lead F5", "\xF5\x80\x80\x80"sv, false},
    {"byte FF", "a\xFF"sv, false},
    {"lone continuation", "a\x80z"sv, false},
    {"truncated two bytes at end", "ab\xC3"sv, false},
    {"truncated three bytes at end", "\xE4\xB8"sv, false},
    {"truncated four bytes at end", "\xF0\x9F\x98"sv, false},
    {"truncated three bytes before ASCII", "\xE4\xB8z"sv, false},
    {"GBK bytes", "\xD6\xD0\xCE\xC4"sv, false},
};

TEST(Utf8Validity, AcceptsWellFormedAndRejectsEachKindOfIllFormed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

}  // namespace

}  // namespace varrowen
