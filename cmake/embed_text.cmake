# Writes a C++ source that holds a text file's contents as one string constant, so that the
# program carries the file in itself instead of looking for it beside its binary.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include> -DNAME=<constant>
#              -P embed_text.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "file to embed not found: ${INPUT}")
endif()
file(READ "${INPUT}" text)

# A raw string literal ends at its delimiter, which the text itself must therefore not hold.
set(delimiter "embed")
string(FIND "${text}" ")${delimiter}\"" found)
if(NOT found EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter )${delimiter}\"")
endif()

string(CONFIGURE [=[
// Generated at build time from @INPUT@; do not edit.
#include "@HEADER@"

// A text may be longer than the 65,536 characters the standard asks every compiler to take in
// one literal (the article extractor is); g++ and clang both take more, and clang says so.
#ifdef __clang__
#pragma clang diagnostic ignored "-Woverlength-strings"
#endif

namespace varrowen {

extern const std::string_view @NAME@ = R"@delimiter@(@text@)@delimiter@";

}  // namespace varrowen
]=] source @ONLY)
# Always written, so that the build sees the output as newer than its input.
file(WRITE "${OUTPUT}" "${source}")
