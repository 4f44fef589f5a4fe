// How saved pages read on paper: blog articles of both templates and a page of another site,
// served on loopback, saved by the real converter and read back with pdftotext.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/page_style.h"
#include "core/settings.h"
#include "process/child_process.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/saver_fixture.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Word {
  std::string text;
  double height = 0;  // in points: the size its face was printed at, give or take its leading
  double right = 0;   // its right edge, in points from the page's left edge
};

// A saved PDF as its text layer shows it.
struct PrintedPdf {
  std::vector<Word> words;
  int pages = 0;
  double page_width = 0, page_height = 0;  // of the first page, in points

  bool has(const std::string& word) const {
    for (const auto& w : words) {
      if (w.text.find(word) != std::string::npos) return true;
    }
    return false;
  }
  // The words that contain `part`, for a failure message.
  std::string all_with(const std::string& part) const {
    std::string found;
    for (const auto& w : words) {
      if (w.text.find(part) != std::string::npos) found += w.text + " ";
    }
    return found;
  }
  // Words that run past the page's right edge: cut off on paper, though still in the text.
  std::string past_the_edge() const {
    std::string found;
    for (const auto& w : words) {
      if (w.right > page_width) found += w.text + " ";
    }
    return found;
  }
  std::optional<Word> smallest() const {
    std::optional<Word> min;
    for (const auto& w : words) {
      if (!min || w.height < min->height) min = w;
    }
    return min;
  }
  // Code points U+2E80-U+2FDF (CJK and Kangxi radicals): look-alikes of common characters
  // that a face can map them to, which break copying and searching.
  std::string radicals() const {
    std::string found;
    for (const auto& w : words) {
      const std::string& t = w.text;
      for (std::size_t i = 0; i + 2 < t.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(t[i]);
        const auto b1 = static_cast<unsigned char>(t[i + 1]);
        if (b0 == 0xE2 && b1 >= 0xBA && b1 <= 0xBF) found += t.substr(i, 3);
      }
    }
    return found;
  }
};

PrintedPdf read_pdf(const fs::path& pdf) {
  const fs::path boxes = pdf.string() + ".html";
  auto child = ChildProcess::spawn({"/usr/bin/pdftotext", "-bbox", pdf.string(), boxes.string()});
  if (child.wait_for(60s) != 0) throw std::runtime_error("pdftotext failed (poppler-utils)");
  const std::string html = file_bytes(boxes);
  PrintedPdf printed;
  static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), page); it != std::sregex_iterator();
       ++it) {
    if (printed.pages++ == 0) {
      printed.page_width = std::stod((*it)[1]);
      printed.page_height = std::stod((*it)[2]);
    }
  }
  static const std::regex word(
      R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    printed.words.push_back(
        {(*it)[4], std::stod((*it)[3]) - std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return printed;
}

class PdfLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fixtures = VARROWEN_PDF_FIXTURES;
    for (const char* page : {"current_article.html", "older_article.html", "plain_page.html"}) {
      FixtureReply reply;
      reply.body = file_bytes(fixtures / page);
      server_.serve(std::string("/pdf/") + page, reply);
    }
    FixtureReply picture;
    picture.body = file_bytes(fixtures / "wide.png");
    picture.content_type = "image/png";
    server_.serve("/pdf/wide.png", picture);
    settings_.search_dir = no_stand_in_.path();
    settings_.engine.time_limit = 120s;
    // The pages as laid out by both engines, wkhtmltopdf's being the reader view's whole page.
    settings_.reader = ReaderView::whole;
  }

  PrintedPdf save(const std::string& page, const EngineSetup& settings) {
    const std::string name = "page-" + std::to_string(saved_++) + ".pdf";
    last_saved_ = name;
    // Chromium checks certificates: the server's test authority is trusted as ca_bundle would.
    PageEngines engines(settings, file_bytes(server_.ca_file()));
    if (!convert_page(engines, server_.base_url() + "/pdf/" + page, out_.path(), name, page)) {
      ADD_FAILURE() << "not saved: " << page;
      return {};
    }
    return read_pdf(out_.path() / name);
  }

  FixtureServer server_;
  TempDir no_stand_in_;
  TempDir out_;
  EngineSetup settings_;
  int saved_ = 0;
  std::string last_saved_;
};

// The faces a PDF embeds, as its font objects name them, subset prefix dropped.
std::string embedded_faces(const fs::path& pdf) {
  const std::string bytes = file_bytes(pdf);
  static const std::regex base_font(R"re(/BaseFont */(?:[A-Z]{6}\+)?([A-Za-z0-9-]+))re");
  std::string faces;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), base_font);
       it != std::sregex_iterator(); ++it) {
    faces += (*it)[1].str() + " ";
  }
  return faces;
}

// Whether the PDF has bookmarks: Chromium writes an outline from the headings.
bool has_outline(const fs::path& pdf) {
  return file_bytes(pdf).find("/Outlines") != std::string::npos;
}

// Today's plain print of the fixtures (the converter without the built-in style) takes 4 pages
// for the current template and 3 for the older one, with body text at 5-7 pt. Both engines
// print them legible and whole; Chromium keeps its default margins and base size, so takes
// more pages, and writes bookmarks (wkhtmltopdf's Debian build cannot).
TEST_F(PdfLayoutTest, PagesPrintWholeLegibleAndWithoutClutter) {
  struct Case {
    const char* name;
    const char* page;
    bool clean;
    std::vector<std::string> kept;
    bool clutter_gone;
    int max_pages;  // 0: no limit
    int max_pages_chromium;
  };
  const std::vector<std::string> whole_article = {"ArticleFirstLine", "ArticleLastLine",
                                                  "CodeLineEnd"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), whole_article.begin(), whole_article.end());
    return more;
  };
  const Case cases[] = {
      {"current template", "current_article.html", true, with({"用环形缓冲区整理传感器数据"}), true,
       2, 8},
      {"older template", "older_article.html", true, with({"把日志按日期切分保存"}), true, 1, 3},
      {"another site keeps its header and aside", "plain_page.html", true,
       with({"SiteHeaderKept", "SiteHashHeaderKept", "SiteAsideKept", "SiteRecommendKept",
             "SiteCommentKept", "SiteTrackingKept", "SiteFooterKept"}),
       false, 1, 3},
      // As the site lays it out: the clutter stays, and so does the cut-off body.
      {"current template, clean off",
       "current_article.html",
       false,
       {"ArticleFirstLine", "CodeLineEnd", "ClutterComment", "ClutterRecommendList"},
       false,
       0,
       0},
  };
  for (const EngineChoice engine : {EngineChoice::wkhtmltopdf, EngineChoice::chromium}) {
    const bool chromium = engine == EngineChoice::chromium;
    if (!chromium && !find_converter(no_stand_in_.path())) {
      std::cout << "wkhtmltopdf is not installed here: its cases are skipped\n";
      continue;
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (chromium ? ", chromium" : ", wkhtmltopdf"));
      EngineSetup settings = settings_;
      settings.pdf.clean = c.clean;
      settings.engine.choice = engine;
      const PrintedPdf pdf = save(c.page, settings);
      ASSERT_GT(pdf.pages, 0);
      for (const auto& word : c.kept) EXPECT_TRUE(pdf.has(word)) << word;
      if (c.clutter_gone) {
        EXPECT_FALSE(pdf.has("Clutter")) << pdf.all_with("Clutter");
      }
      const int max_pages = chromium ? c.max_pages_chromium : c.max_pages;
      if (max_pages > 0) {
        EXPECT_LE(pdf.pages, max_pages);
      }
      if (chromium) {
        EXPECT_TRUE(has_outline(out_.path() / last_saved_)) << "bookmarks";
      }
      EXPECT_EQ(pdf.past_the_edge(), "");
      EXPECT_EQ(pdf.radicals(), "");
      // Chinese text is set in the small face: Chromium's print reads each face it embeds
      // whole, and the 20 MB ones cost every page more than half a second.
      const std::string faces = embedded_faces(out_.path() / last_saved_);
      EXPECT_NE(faces.find("WenQuanYiMicroHei"), std::string::npos) << faces;
      EXPECT_EQ(faces.find("UMing"), std::string::npos) << faces;
      EXPECT_EQ(faces.find("NotoSansCJK"), std::string::npos) << faces;
      const auto smallest = pdf.smallest();
      ASSERT_TRUE(smallest);
      EXPECT_GE(smallest->height, 10.0) << "smallest text: " << smallest->text;
      EXPECT_NEAR(pdf.page_width, 595.0, 1.0) << "A4";
    }
  }
}

// The [pdf] keys of the settings file reach the converter: the paper size and a style sheet
// of the user's, which comes after the built-in one and so can override it.
TEST_F(PdfLayoutTest, SettingsChoosePaperAndAddTheUsersStyleSheet) {
  const fs::path user_css = out_.path().parent_path() / (out_.path().filename().string() + ".css");
  write_file(user_css, "html.varrowen-article #content_views h2 { display: none !important; }\n");
  for (const char* engine : {"wkhtmltopdf", "chromium"}) {
    SCOPED_TRACE(engine);
    if (std::string(engine) == "wkhtmltopdf" && !find_converter(no_stand_in_.path())) continue;
    const Settings parsed =
        parse_settings("[pdf]\npage_size = letter\nstyle_sheet = " + user_css.string() +
                       "\nengine = " + engine + "\n");
    EngineSetup settings = settings_;
    settings.pdf = parsed.pdf;
    const PrintedPdf pdf = save("current_article.html", settings);
    EXPECT_NEAR(pdf.page_width, 612.0, 1.0);
    EXPECT_NEAR(pdf.page_height, 792.0, 1.0);
    EXPECT_TRUE(pdf.has("ArticleLastLine"));
    EXPECT_FALSE(pdf.has("问题从哪里来")) << "the user's rule hides the headings";
  }
  fs::remove(user_css);
}

// The style sheet file is the program's own: private while the converter reads it, gone after.
// Where none can be made the page is still saved, only without the style.
TEST_F(PdfLayoutTest, StyleSheetFileIsPrivateAndRemoved) {
  TempDir bin;
  TempDir tmp;
  const fs::path seen = bin.path() / "seen";
  // Notes the mode and the first line of the style sheet it was given, then writes a PDF.
  write_file(bin.path() / "wkhtmltopdf",
             "#!/bin/sh\nfor a; do\n"
             "  if [ \"$prev\" = --user-style-sheet ]; then\n"
             "    stat -c %a \"$a\" > \"" +
                 seen.string() + "\"\n    head -n 1 \"$a\" >> \"" + seen.string() +
                 "\"\n  fi\n  prev=$a\ndone\n"
                 "for last; do :; done\n" +
                 stand_in::kPrintsPdf + " > \"$last\"\n");
  fs::permissions(bin.path() / "wkhtmltopdf", fs::perms::owner_all);
  EngineSetup settings = settings_;
  settings.search_dir = bin.path();

  const std::string_view builtin = kPageStyleSheet;
  const std::string first_line(builtin.substr(0, builtin.find('\n') + 1));
  struct Case {
    const char* name;
    fs::path tmpdir;
    std::string seen;
  };
  const Case cases[] = {
      {"private file", tmp.path(), "600\n" + first_line},
      {"no temporary folder", tmp.path() / "absent", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(seen);
    EnvOverride tmpdir("TMPDIR", c.tmpdir.string());
    EXPECT_TRUE(convert_page(settings, "http://127.0.0.1/a", out_.path(), "a.pdf", "a"));
    EXPECT_EQ(file_bytes(seen), c.seen);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "removed after the attempt";
  }
}

}  // namespace

}  // namespace varrowen
