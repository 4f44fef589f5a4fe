/*
 * Pins which texts decode_base64 turns into bytes and which it answers with nullopt, through one
 * table and one loop.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

namespace varrowen {

namespace {

TEST(DecodeBase64, TakesStandardBase64Only) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<std::string> bytes;
  };
  using namespace std::literals;
  // Unpadded "TWE" decodes because three characters carry 18 bits, enough for two bytes; the lone
  // "T" after "TWFu" carries only 6, less than one byte. Rows with a NUL need the s or sv suffix,
  // since a plain literal would end at it.
  const Case cases[] = {
      {"empty", "", ""},
      {"whole groups", "TWFuTWFu", "ManMan"},
      {"every byte value's bits", "/+++", "\xFF\xEF\xBE"},
      {"two padded", "TQ==", "M"},
      {"one padded", "+/8=", "\xFB\xFF"},
      {"padding left out", "TWE", "Ma"},
      {"a NUL byte comes through", "AA==", "\0"s},
      {"URL-safe alphabet", "-_8=", std::nullopt},
      {"white space", "TW Fu", std::nullopt},
      {"line break", "TWFu\n", std::nullopt},
      {"a NUL in the text", "TW\0u"sv, std::nullopt},
      {"padding inside", "TQ==TWFu", std::nullopt},
      {"three padding", "T===", std::nullopt},
      {"only padding", "====", std::nullopt},
      {"padding short of the group", "TQ=", std::nullopt},
      {"a lone last character", "TWFuT", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_base64(c.text), c.bytes);
  }
}

}  // namespace

}  // namespace varrowen
