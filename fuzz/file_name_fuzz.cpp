// The PDF's file name made from a title: one name inside the output folder, never a path, one
// line of visible UTF-8 that does not hide itself, and a name that stays as it is when made
// again from itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "saver/file_name.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

// No control character, no bidirectional control, no white space but single inner spaces.
bool is_one_visible_line(std::string_view stem) {
  char32_t previous = U' ';  // so that a leading space counts as a run
  for (std::size_t pos = 0; pos < stem.size();) {
    const Utf8Step step = decode_utf8_step(stem, pos);
    pos += step.length;
    const char32_t c = step.code_point;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return false;
    if (c == 0xA0 || c == 0x3000 || c == 0x2028 || c == 0x2029) return false;
    if (c == U' ' && previous == U' ') return false;
    previous = c;
  }
  return previous != U' ';
}

}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  // Titles come out of libxml2 as C strings: they hold no NUL.
  std::string title(reinterpret_cast<const char*>(data), size);
  title.resize(title.find('\0') == std::string::npos ? title.size() : title.find('\0'));
  const std::string name = pdf_file_name(title);
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.find('\0') == std::string::npos);
  FUZZ_CHECK(name != "." && name != "..");
  FUZZ_CHECK(name.ends_with(".pdf"));
  FUZZ_CHECK(name.size() <= 255);  // the file system's limit for one name
  FUZZ_CHECK(is_valid_utf8(name));
  FUZZ_CHECK(!name.starts_with('.'));
  const std::string stem = name.substr(0, name.size() - 4);
  FUZZ_CHECK(!stem.empty());
  FUZZ_CHECK(is_one_visible_line(stem));
  FUZZ_CHECK(pdf_file_name(stem) == name);
  return 0;
}
