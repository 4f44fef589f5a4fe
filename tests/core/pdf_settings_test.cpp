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

// The switches of the archive: the source line is on and the batch's extras off unless asked.
TEST(PdfSettingsTest, ArchiveSwitches) {
  struct Case {
    const char* name;
    std::string ini;
    bool source_line, skip_saved, book;
    std::size_t problems;
  };
  const Case cases[] = {
      {"defaults", "", true, false, false, 0},
      {"all changed", "[pdf]\nsource_line = off\n[batch]\nskip_saved = on\nbook = YES\n", false,
       true, true, 0},
      {"unknown words keep the defaults",
       "[pdf]\nsource_line = later\n[batch]\nskip_saved = maybe\nbook = 2\n", true, false, false,
       3},
      {"keys of another section", "[pdf]\nskip_saved = on\n[batch]\nsource_line = off\n", true,
       false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.ini);
    EXPECT_EQ(read.settings.pdf.source_line, c.source_line);
    EXPECT_EQ(read.settings.batch.skip_saved, c.skip_saved);
    EXPECT_EQ(read.settings.batch.book, c.book);
    EXPECT_EQ(read.problems.size(), c.problems);
  }
}

}  // namespace
