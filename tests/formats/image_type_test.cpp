/*
 * Feeds short byte strings, with no file name or declared type, to sniff_image_type and checks the
 * extension it reports, or that it reports no type.
 */
#include "formats/image_type.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {
namespace {

TEST(ImageTypeTest, TypeComesFromTheBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* extension;  // nullptr: not an image
  };
  // An explicit length of 16 keeps the zero bytes: from the bare literal, the webp string would
  // end after 5 bytes, before its WEBP mark.
  const Case cases[] = {
      {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF", "jpg"},
      {"gif", "GIF89a\x01\0\x01\0", "gif"},
      {"webp", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "webp"},
      {"avif",
       std::string("\0\0\0\x1C"
                   "ftypavif\0\0\0\0",
                   16),
       "avif"},
      {"svg with declaration and comment",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg "
       "xmlns=\"http://www.w3.org/2000/svg\"/>",
       "svg"},
      {"html error page", "<!DOCTYPE html><html><body>403</body></html>", nullptr},
      {"svg-like element name", "<svgfoo/>", nullptr},
      {"truncated png", "\x89PN", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto type = sniff_image_type(c.bytes);
    if (!c.extension) {
      EXPECT_FALSE(type);
    } else {
      // Must stop here on an empty result, since the next line dereferences it; the remaining
      // cases then do not run.
      ASSERT_TRUE(type);
      EXPECT_EQ(type->extension, c.extension);
    }
  }
}

}  // namespace
}  // namespace varrowen
