// The PDF's file name made from a title: one name inside the output folder, never a path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "saver/file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Titles come out of libxml2 as C strings: they hold no NUL.
  std::string title(reinterpret_cast<const char*>(data), size);
  title.resize(title.find('\0') == std::string::npos ? title.size() : title.find('\0'));
  const std::string name = pdf_file_name(title);
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.find('\0') == std::string::npos);
  FUZZ_CHECK(name != "." && name != "..");
  FUZZ_CHECK(name.ends_with(".pdf"));
  FUZZ_CHECK(name.size() <= 255);  // the file system's limit for one name
  return 0;
}
