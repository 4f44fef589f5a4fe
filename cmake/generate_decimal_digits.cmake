# Writes the table of decimal digits: every code point of general category Nd in
# UnicodeData.txt with its digit value, in code point order.
# Usage: cmake -DINPUT=<UnicodeData.txt> -DOUTPUT=<file.cpp> -P generate_decimal_digits.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "Unicode character database not found: ${INPUT}")
endif()

# Fields: code;name;category;combining;bidi;decomposition;decimal value;...
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]+;[^;]*;Nd;")

set(body "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9A-F]+);[^;]*;Nd;[^;]*;[^;]*;[^;]*;([0-9]);")
    message(FATAL_ERROR "unexpected line in ${INPUT}: ${line}")
  endif()
  string(APPEND body "    {0x${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}},\n")
  math(EXPR count "${count} + 1")
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "no decimal digits found in ${INPUT}")
endif()

string(CONFIGURE [=[
// Generated at build time from @INPUT@; do not edit.
#include "text/decimal_digit_table.h"

namespace varrowen::text::internal {

const DecimalDigit kDecimalDigits[] = {
@body@};

const std::size_t kDecimalDigitCount = sizeof(kDecimalDigits) / sizeof(kDecimalDigits[0]);

}  // namespace varrowen::text::internal
]=] source @ONLY)
# Always written, so that the build sees the output as newer than its inputs.
file(WRITE "${OUTPUT}" "${source}")
