#include "text/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

struct ParseCase {
  std::string_view text;
  std::optional<std::string> expected;
};

TEST(ParseDecimalDigits, AcceptsDecimalDigitsOfAnyScript) {
  const ParseCase cases[] = {
      {"0", "0"},
      {"000", "0"},
      {"7", "7"},
      {"007", "7"},
      {"10", "10"},
      {"００２", "2"},  // full-width, as typed with an input method
      {"１２０", "120"},
      {"١٢٣", "123"},   // Arabic-Indic
      {"۴۵", "45"},     // Extended Arabic-Indic
      {"४२", "42"},     // Devanagari
      {"1２٣", "123"},  // mixed scripts
      {"𝟗𝟗", "99"},     // mathematical bold, outside the BMP
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"0000123456789012345678901234567890123456789", "123456789012345678901234567890123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal_digits(c.text), c.expected);
  }
}

TEST(ParseDecimalDigits, RejectsAnythingButDigits) {
  const std::string_view texts[] = {
      "",         " 1",  "1 ", "-1", "+1", "1.0", "1,000", "x",   "1a",
      "１a",      "0x1", "①",  "²",  "一", "Ⅻ",   "　1",   "1e3",
      "1\xFF",     // not UTF-8
      "\xEF\xBC",  // a full-width digit cut off
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_decimal_digits(text), std::nullopt);
  }
}

TEST(IncrementDecimal, CarriesThroughNines) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "1"},
      {"8", "9"},
      {"9", "10"},
      {"199", "200"},
      {"999", "1000"},
      {"1209", "1210"},
      {std::string(40, '9'), "1" + std::string(40, '0')},
  };
  for (const auto& [n, expected] : cases) {
    SCOPED_TRACE(n);
    EXPECT_EQ(increment_decimal(n), expected);
  }
}

TEST(DecimalLess, ComparesByValueNotByText) {
  struct Case {
    std::string a;
    std::string b;
    bool less;
  };
  const Case cases[] = {
      {"0", "1", true},
      {"9", "10", true},
      {"10", "9", false},
      {"123", "124", true},
      {"124", "123", false},
      {"5", "5", false},
      {"99999999999999999999", "100000000000000000000", true},
      {"100000000000000000000", "99999999999999999999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " < " + c.b);
    EXPECT_EQ(decimal_less(c.a, c.b), c.less);
  }
}

}  // namespace
