/*
 * Builds the link in one pass over the path's native bytes, without decoding them as text. A
 * copied byte stays one character and an encoded one becomes three, which is the most the reserve
 * allows for.
 */
#include "archive_page/file_link.h"

#include <string_view>

#include "core/ascii.h"

namespace varrowen {

namespace {

bool is_unreserved(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string relative_file_link(const std::filesystem::path& file) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  const std::string& bytes = file.native();
  std::string link;
  link.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    if (is_unreserved(byte) || byte == '/') {
      link += byte;
    } else {
      // Where char is signed, a byte above 0x7F would give a negative index without this cast;
      // 0xE4 becomes "%E4".
      const auto c = static_cast<unsigned char>(byte);
      link += '%';
      link += kHex[c >> 4];
      link += kHex[c & 0xF];
    }
  }
  return link;
}

}  // namespace varrowen
