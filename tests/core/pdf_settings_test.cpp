// The [pdf] section of the settings file: values the converter cannot use leave the default.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"

namespace {

TEST(PdfSettingsTest, KeysAndTheirValues) {
  struct Case {
    const char* name;
    std::string ini;
    bool clean;
    std::string page_size;
    std::string style_sheet;
  };
  const Case cases[] = {
      {"defaults", "", true, "A4", ""},
      {"clean off", "[pdf]\nclean = off\n", false, "A4", ""},
      {"clean false, any case", "[pdf]\nclean = FALSE\n", false, "A4", ""},
      {"clean unknown word", "[pdf]\nclean = maybe\n", true, "A4", ""},
      {"paper in the converter's spelling", "[pdf]\npage_size = letter\n", true, "Letter", ""},
      {"paper it does not know", "[pdf]\npage_size = A11\n", true, "A4", ""},
      {"paper that reads as an option", "[pdf]\npage_size = --quiet\n", true, "A4", ""},
      {"own style sheet", "[pdf]\nstyle_sheet = my print.css\n", true, "A4", "my print.css"},
      {"keys of another section", "[search]\nclean = off\npage_size = A3\n", true, "A4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfSettings pdf = parse_settings(c.ini).pdf;
    EXPECT_EQ(pdf.clean, c.clean);
    EXPECT_EQ(pdf.page_size, c.page_size);
    EXPECT_EQ(pdf.style_sheet, c.style_sheet);
  }
}

}  // namespace
