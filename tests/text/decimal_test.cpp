/*
 * Exercises whole numbers kept as strings of decimal digits, which lets them outgrow any built-in
 * integer. parse_decimal_digits brings user text to a plain form, ASCII digits without leading
 * zeros, or refuses it with nullopt. increment_decimal and decimal_less are given numbers in that
 * form only, so these tests say nothing of how they treat leading zeros.
 */
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace varrowen {

namespace {

TEST(ParseDecimalDigits, AcceptsDecimalDigitsOfAnyScript) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string expected;
  };
  // Each character counts by its digit value, whatever its script, so "1２٣" gives "123". Leading
  // zeros go, but "000" keeps one, as an empty result would not be a number.
  const Case cases[] = {
      {"zero", "0", "0"},
      {"zeros", "000", "0"},
      {"one digit", "7", "7"},
      {"leading zeros", "007", "7"},
      {"two digits", "10", "10"},
      {"full-width, as typed with an input method", "００２", "2"},
      {"full-width", "１２０", "120"},
      {"Arabic-Indic", "١٢٣", "123"},
      {"Extended Arabic-Indic", "۴۵", "45"},
      {"Devanagari", "४२", "42"},
      {"mixed scripts", "1２٣", "123"},
      {"mathematical bold, outside the BMP", "𝟗𝟗", "99"},
      {"beyond 64 bits", "123456789012345678901234567890", "123456789012345678901234567890"},
      {"beyond 64 bits after zeros", "0000123456789012345678901234567890123456789",
       "123456789012345678901234567890123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty optional is unequal to every string, so a wrongly refused text fails its case here
    // without being dereferenced.
    EXPECT_EQ(parse_decimal_digits(c.text), c.expected);
  }
}

TEST(ParseDecimalDigits, RejectsAnythingButDigits) {
  struct Case {
    const char* name;
    std::string_view text;
  };
  // The circled, superscript, Chinese and Roman signs have a numeric value in Unicode but are not
  // decimal digits, so a test for "numeric" characters would be too wide. EF BC are the first two
  // of the three bytes of a full-width digit such as EF BC 90.
  const Case cases[] = {
      {"empty", ""},
      {"leading space", " 1"},
      {"trailing space", "1 "},
      {"minus", "-1"},
      {"plus", "+1"},
      {"decimal point", "1.0"},
      {"thousands separator", "1,000"},
      {"letter", "x"},
      {"digit and letter", "1a"},
      {"full-width digit and letter", "１a"},
      {"hexadecimal", "0x1"},
      {"circled digit", "①"},
      {"superscript", "²"},
      {"Chinese numeral", "一"},
      {"Roman numeral", "Ⅻ"},
      {"ideographic space", "　1"},
      {"exponent", "1e3"},
      {"not UTF-8", "1\xFF"},
      {"a full-width digit cut off", "\xEF\xBC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_decimal_digits(c.text), std::nullopt);
  }
}

TEST(IncrementDecimal, CarriesThroughNines) {
  struct Case {
    const char* name;
    std::string n;
    std::string expected;
  };
  // In "1209" the last 9 turns to 0 and the 0 before it to 1, where the carry ends and "12" stays.
  // Forty nines have no digit to stop the carry, so the result grows to 41 digits.
  const Case cases[] = {
      {"zero", "0", "1"},
      {"no carry", "8", "9"},
      {"carry into a new digit", "9", "10"},
      {"carry through nines", "199", "200"},
      {"all nines", "999", "1000"},
      {"carry stops", "1209", "1210"},
      {"beyond 64 bits", std::string(40, '9'), "1" + std::string(40, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(increment_decimal(c.n), c.expected);
  }
}

TEST(DecimalLess, ComparesByValueNotByText) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool less;
  };
  // Compared as text, "9" would come after "10". Without leading zeros the longer number is the
  // larger, and digits decide only between equal lengths. Equal numbers give false, which keeps
  // the order strict.
  const Case cases[] = {
      {"one digit", "0", "1", true},
      {"shorter is smaller", "9", "10", true},
      {"longer is larger", "10", "9", false},
      {"last digit", "123", "124", true},
      {"last digit, other way", "124", "123", false},
      {"equal", "5", "5", false},
      {"beyond 64 bits", "99999999999999999999", "100000000000000000000", true},
      {"beyond 64 bits, other way", "100000000000000000000", "99999999999999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decimal_less(c.a, c.b), c.less);
  }
}

}  // namespace

}  // namespace varrowen
