#pragma once

#include <cstddef>

namespace varrowen {

namespace text::internal {

struct DecimalDigit {
  char32_t code_point;
  unsigned char value;
};

// Every code point of general category Nd, ascending. Generated at build time from
// UnicodeData.txt (see cmake/generate_decimal_digits.cmake).
extern const DecimalDigit kDecimalDigits[];
extern const std::size_t kDecimalDigitCount;

}  // namespace text::internal

}  // namespace varrowen
