# Writes the emoji table: every sequence of Unicode's emoji-test.txt (all qualification
# levels and components) with a name that is safe in file names.
# Usage: cmake -DINPUT=<emoji-test.txt> -DOUTPUT=<file.cpp> -P generate_emoji_table.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "emoji list not found: ${INPUT}")
endif()

# Emits the UTF-8 bytes of one code point as \x escapes, so that the generated source does
# not depend on the compiler's idea of the input character set.
function(utf8_escapes hex out_var)
  math(EXPR cp "0x${hex}")
  if(cp LESS 128)
    set(values ${cp})
  elseif(cp LESS 2048)
    math(EXPR b0 "0xC0 | (${cp} >> 6)")
    math(EXPR b1 "0x80 | (${cp} & 0x3F)")
    set(values ${b0} ${b1})
  elseif(cp LESS 65536)
    math(EXPR b0 "0xE0 | (${cp} >> 12)")
    math(EXPR b1 "0x80 | ((${cp} >> 6) & 0x3F)")
    math(EXPR b2 "0x80 | (${cp} & 0x3F)")
    set(values ${b0} ${b1} ${b2})
  else()
    math(EXPR b0 "0xF0 | (${cp} >> 18)")
    math(EXPR b1 "0x80 | ((${cp} >> 12) & 0x3F)")
    math(EXPR b2 "0x80 | ((${cp} >> 6) & 0x3F)")
    math(EXPR b3 "0x80 | (${cp} & 0x3F)")
    set(values ${b0} ${b1} ${b2} ${b3})
  endif()
  set(text "")
  foreach(v IN LISTS values)
    math(EXPR h "${v}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${h}" 2 -1 h)
    string(APPEND text "\\x${h}")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Only the data lines: "<code points> ; <status> # <emoji> E<version> <name>".
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]" ENCODING UTF-8)

set(body "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9A-F][0-9A-F ]*[0-9A-F]) *\\; *[a-z-]+ *# [^ ]+ E[0-9.]+ (.+)$")
    message(FATAL_ERROR "unexpected line in ${INPUT}: ${line}")
  endif()
  set(code_points "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")

  string(REPLACE " " ";" code_points "${code_points}")
  set(sequence "")
  foreach(hex IN LISTS code_points)
    utf8_escapes(${hex} bytes)
    string(APPEND sequence "${bytes}")
  endforeach()

  string(REPLACE ": " "_" name "${name}")
  string(REPLACE ", " "_" name "${name}")
  string(REPLACE " " "_" name "${name}")
  string(REPLACE "*" "asterisk" name "${name}")
  string(REGEX REPLACE "[<>:\"/\\\\|?*]" "" name "${name}")

  string(APPEND body "    {\"${sequence}\", \"[${name}]\"},\n")
  math(EXPR count "${count} + 1")
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "no emoji sequences found in ${INPUT}")
endif()

string(CONFIGURE [=[
// Generated at build time from @INPUT@; do not edit.
#include "text/emoji_table.h"

namespace varrowen::text::internal {

// constexpr: the table is built by the compiler, not by a start-up function (which takes
// minutes to optimise).
constexpr EmojiEntry kEmojiTable[] = {
@body@};

const std::size_t kEmojiTableSize = sizeof(kEmojiTable) / sizeof(kEmojiTable[0]);

}  // namespace varrowen::text::internal
]=] source @ONLY)
# Always written, so that the build sees the output as newer than its inputs.
file(WRITE "${OUTPUT}" "${source}")
