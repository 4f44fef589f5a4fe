// Charset decoding gives strict UTF-8 whatever the bytes and the declared charset. The first
// byte picks a charset (the UCS-4 family among them); the rest is the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/utf8.h"

namespace varrowen {

namespace {
constexpr std::array<std::string_view, 24> kCharsets = {
    "",          "utf-8",   "gbk",         "gb2312",    "gb18030",    "big5",
    "shift_jis", "euc-jp",  "iso-2022-jp", "euc-kr",    "iso-8859-1", "windows-1252",
    "koi8-r",    "utf-16",  "utf-16le",    "utf-16be",  "utf-32",     "utf-7",
    "ucs-4",     "ucs-4le", "wchar_t",     "iso-10646", "csucs4",     "ucs-2"};
}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  if (size == 0) return 0;
  const std::string_view charset = kCharsets[data[0] % kCharsets.size()];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string decoded = decode_to_utf8(bytes, charset);
  FUZZ_CHECK(is_valid_utf8(decoded));
  if (charset == "utf-8" && is_valid_utf8(bytes)) FUZZ_CHECK(decoded == bytes);
  return 0;
}
