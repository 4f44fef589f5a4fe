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

// The engine: a wrong value is a problem named like any other, and leaves the default.
TEST(PdfSettingsTest, EngineValues) {
  struct Case {
    const char* name;
    std::string value;
    PdfEngine engine;
    bool problem;
  };
  const Case cases[] = {
      {"auto", "auto", PdfEngine::automatic, false},
      {"wkhtmltopdf", "wkhtmltopdf", PdfEngine::wkhtmltopdf, false},
      {"chromium", "chromium", PdfEngine::chromium, false},
      {"another browser", "firefox", PdfEngine::automatic, true},
      {"empty", "", PdfEngine::automatic, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings("[pdf]\nengine = " + c.value + "\n");
    EXPECT_EQ(read.settings.pdf.engine, c.engine);
    ASSERT_EQ(read.problems.size(), c.problem ? 1u : 0u);
    if (c.problem) {
      EXPECT_EQ(
          settings_problem_line("varrowen.ini", read.problems[0]),
          "设置文件 varrowen.ini 第 2 行：[pdf] engine 的值不是 auto、wkhtmltopdf 或 chromium，"
          "改用内置值。");
    }
  }
}
