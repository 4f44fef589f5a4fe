#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "text/utf8.h"
#include "text/utf8_internal.h"

namespace varrowen {

namespace {

// Owns one iconv conversion descriptor.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

std::string normalized_name(std::string_view declared) {
  return ascii_lower(trim(declared, " \t\r\n\"'"));
}

// Pages that declare a GB charset routinely hold characters only GBK has; decoding them
// with a narrower table would lose the rest of the text, and GB18030 covers all of them.
bool is_gb_family(const std::string& name) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "gbk",    "gb2312",   "gb_2312-80", "x-gbk", "cp936",   "ms936",     "windows-936",
      "euc-cn", "x-euc-cn", "csgb2312",   "csgbk", "gb18030", "iso-ir-58", "chinese"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool is_utf8_name(const std::string& name) {
  return name.empty() || name == "utf-8" || name == "utf8";
}

std::string utf8_with_replacements(std::string_view bytes) {
  std::string out;
  text::internal::append_utf8_replacing_invalid(out, bytes);
  return out;
}

std::string convert(iconv_t handle, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  std::array<char, 8192> buffer;
  // iconv's interface takes a non-const input pointer but never writes through it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t result = iconv(handle, &in, &in_left, &out_ptr, &out_left);
    const int error = errno;
    out.append(buffer.data(), out_ptr);
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    // EILSEQ (bytes no character starts with) or EINVAL (a character cut off at the end):
    // mark the spot and resynchronise one byte further on.
    out.append(kReplacementCharacter);
    ++in;
    --in_left;
  }
  // Stateful encodings may still owe a shift back to the initial state.
  char* out_ptr = buffer.data();
  std::size_t out_left = buffer.size();
  iconv(handle, nullptr, nullptr, &out_ptr, &out_left);
  out.append(buffer.data(), out_ptr);
  return out;
}

}  // namespace

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
  std::string name = normalized_name(charset);
  if (is_utf8_name(name)) return utf8_with_replacements(bytes);
  if (is_gb_family(name)) name = "GB18030";

  const IconvHandle handle("UTF-8", name.c_str());
  if (!handle.valid()) return utf8_with_replacements(bytes);
  // glibc's UCS-4 family (ucs-4, ucs4, wchar_t, iso-10646, ...) passes on values above
  // U+10FFFF and writes them as 4-byte sequences that are not UTF-8; whatever the table,
  // what leaves here is strict UTF-8.
  return utf8_with_replacements(convert(handle.get(), bytes));
}

}  // namespace varrowen
