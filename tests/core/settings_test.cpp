/*
 * Checks how settings text in INI form becomes a settings object plus a list of problems.
 * parse_settings returns the settings alone, read_settings adds the problems found in a string,
 * and read_settings_file does the same from a path. The rule behind the tests is that a bad line
 * costs only its own value: the built-in one stays, one problem is recorded and reading goes on.
 * Two tests hold the README and the man page against the code, so a change to a key or a default
 * can fail here until the documents follow. The SettingsFile tests work on a real file in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

// One text carries several things the reader must tolerate: a UTF-8 byte order mark before the
// first comment, CRLF and LF endings mixed, blanks around some equals signs, and an unknown key
// and section. A carriage return left on the search_origin line would show up in the compared
// value.
TEST(Settings, DefaultsOverlaidByTheFile) {
  const Settings settings = parse_settings(
      "\xEF\xBB\xBF; comment\n"
      "[search]\r\n"
      "search_origin = https://127.0.0.1:8443\r\n"
      "custom_search_id=12345678901234567890\n"
      "unknown=1\n"
      "[network]\n"
      "ca_bundle = certs/test ca.pem\n"
      "[other]\n"
      "blog_domain=ignored.example\n");
  EXPECT_EQ(settings.search.search_origin, "https://127.0.0.1:8443");
  EXPECT_EQ(settings.search.custom_search_id, "12345678901234567890");
  // blog_domain was given under [other], so it must not reach the search settings: a key counts
  // only in its own section.
  EXPECT_EQ(settings.search.blog_domain, "blog.csdn.net");
  EXPECT_EQ(settings.search.custom_search_base, "");
  // An id alone does not switch the custom search on; the text gave neither a base nor a token.
  EXPECT_FALSE(settings.search.custom_search_enabled());
  EXPECT_EQ(settings.ca_bundle, "certs/test ca.pem");
}

TEST(Settings, MissingFileGivesDefaultsWithoutProblems) {
  const SettingsRead read = read_settings_file("/nonexistent/varrowen.ini");
  EXPECT_EQ(read.settings.search.search_origin, "https://so.csdn.net");
  EXPECT_EQ(read.settings.ca_bundle, "");
  EXPECT_TRUE(read.problems.empty());
}

// A file that does not open is recorded as a failure, yet the function still returns, with an
// empty string. EXPECT is needed because ASSERT works only in functions returning void, so callers
// must stop on missing content themselves.
std::string whole_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool is_name_char(char c) {
  // The cast matters for UTF-8 text: where char is signed, bytes above 127 are negative, and
  // passing those to isalnum is undefined.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether `word` stands in `text` on its own, not as part of a longer name.
bool contains_word(std::string_view text, std::string_view word) {
  // A rejected hit moves the search on by one character. Looking for "search_id" in
  // "custom_search_id search_id", the hit at 7 follows an underscore and is passed over; the one
  // at 17 ends the text and counts.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    // The position tests come first, so that text[at - 1] and text[end] are never read outside the
    // view.
    if ((at == 0 || !is_name_char(text[at - 1])) &&
        (end == text.size() || !is_name_char(text[end])))
      return true;
  }
  return false;
}

// A key the program reads but the user cannot find is as good as missing; the table the
// program reads the file with is the list checked.
TEST(Settings, EveryKnownKeyIsDocumented) {
  const std::vector<SettingsKeyName> keys = known_settings_keys();
  // With an empty table the loops below would check nothing and the test would pass.
  ASSERT_FALSE(keys.empty());
  const struct {
    const char* name;
    std::string text;
  } documents[] = {{"README.md", whole_file(VARROWEN_README)},
                   {"varrowen.1", whole_file(VARROWEN_MAN_PAGE)}};
  for (const auto& document : documents) {
    SCOPED_TRACE(document.name);
    ASSERT_FALSE(document.text.empty());
    for (const SettingsKeyName& name : keys) {
      EXPECT_NE(document.text.find("[" + std::string(name.section) + "]"), std::string::npos)
          << "section [" << name.section << "]";
      // Plain find would accept a key that appears only inside a longer one, hence the whole-word
      // search.
      EXPECT_TRUE(contains_word(document.text, name.key)) << name.section << " " << name.key;
    }
  }
}

// The example the README gives, comments after the values included, is a working file.
TEST(Settings, TheReadmeExampleWorksAsWritten) {
  const std::string all = whole_file(VARROWEN_README);
  const size_t heading = all.find("## Settings");
  ASSERT_NE(heading, std::string::npos);
  const size_t start = all.find("```ini\n", heading);
  ASSERT_NE(start, std::string::npos);
  // 7 is the length of the opening fence with its newline. The search for the closing fence starts
  // past it, or it would find the opening one again. With start 100 and end 160, the example is
  // the 53 characters from 107.
  const size_t end = all.find("```", start + 7);
  ASSERT_NE(end, std::string::npos);

  const SettingsRead read = read_settings(all.substr(start + 7, end - start - 7));
  // Line numbers in these messages count from the first line of the example, not of the README.
  for (const SettingsProblem& problem : read.problems)
    ADD_FAILURE() << settings_problem_line("README", problem);
  EXPECT_EQ(read.settings.search.search_origin, "https://so.csdn.net");
  EXPECT_EQ(read.settings.search.custom_search_base, "https://host/abcdefghijklmnopqrstuvw");
  EXPECT_EQ(read.settings.search.custom_search_id, "12345678901234567890");
  EXPECT_EQ(read.settings.search.custom_search_token, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(read.settings.search.blog_domain, "blog.csdn.net");
  EXPECT_EQ(read.settings.ca_bundle, "company-ca.pem");
}

TEST(Settings, CommentsAfterValuesNeedWhiteSpaceBefore) {
  struct Case {
    const char* name;
    const char* line;
    const char* blog_domain;
  };
  // The last case shows that an empty blog_domain is accepted without a problem and replaces the
  // built-in value, whereas an empty search_origin is refused.
  const Case cases[] = {
      {"semicolon after a space", "blog_domain = a.example ; note", "a.example"},
      {"hash after a tab", "blog_domain = a.example\t# note", "a.example"},
      {"semicolon inside the value", "blog_domain = a;b.example", "a;b.example"},
      {"hash inside the value", "blog_domain = a#b.example", "a#b.example"},
      {"nothing but a comment", "blog_domain = ; none", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The section header has a comment after it too, so each case also needs that header to be
    // recognised.
    const SettingsRead read = read_settings(std::string("[search] ; the searches\n") + c.line);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.settings.search.blog_domain, c.blog_domain);
  }
}

// Each problem names its line, section and key, and leaves the built-in value.
TEST(Settings, ProblemsAreReportedAndTheBuiltInValueKept) {
  struct Case {
    const char* name;
    const char* text;
    int line;
    const char* section;
    const char* key;
  };
  const Case cases[] = {
      {"no scheme", "[search]\nsearch_origin = so.csdn.net", 2, "search", "search_origin"},
      {"other scheme", "[search]\nsearch_origin = ftp://so.csdn.net", 2, "search", "search_origin"},
      {"no host", "[search]\nsearch_origin = https://", 2, "search", "search_origin"},
      {"space in the address", "[search]\nsearch_origin = https://so.csdn .net", 2, "search",
       "search_origin"},
      {"empty origin", "[search]\nsearch_origin =", 2, "search", "search_origin"},
      // Addresses no request could be made to: the settings use the requests' own rule.
      {"port out of range", "[search]\nsearch_origin = https://so.csdn.net:99999", 2, "search",
       "search_origin"},
      {"a character no host has", "[search]\nsearch_origin = https://so<csdn.net", 2, "search",
       "search_origin"},
      // Paths are appended to it.
      {"a query", "[search]\nsearch_origin = https://so.csdn.net/?a=1", 2, "search",
       "search_origin"},
      {"gateway not an address", "[search]\n\ncustom_search_base = host/abc", 3, "search",
       "custom_search_base"},
      {"unknown key", "[search]\nsearch_orign = https://a.example", 2, "search", "search_orign"},
      {"key in the wrong section", "[network]\nblog_domain = a.example", 2, "network",
       "blog_domain"},
      {"key before any section", "blog_domain = a.example", 1, "", "blog_domain"},
      {"unknown section", "[serach]\nblog_domain = a.example", 1, "serach", ""},
      {"not a key and value", "[search]\nblog_domain a.example", 2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.text);
    // ASSERT ends the test here, because indexing an empty list below would be undefined.
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].line, c.line);
    EXPECT_EQ(read.problems[0].section, c.section);
    EXPECT_EQ(read.problems[0].key, c.key);
    EXPECT_EQ(read.settings.search.search_origin, "https://so.csdn.net");
    EXPECT_EQ(read.settings.search.custom_search_base, "");
    EXPECT_EQ(read.settings.search.blog_domain, "blog.csdn.net");
  }
  // Good lines around a bad one still count.
  const SettingsRead read =
      read_settings("[search]\nsearch_origin = ftp://x\nblog_domain = b.example\n");
  EXPECT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.settings.search.blog_domain, "b.example");
}

// What of a page is saved: the article where it reads as one unless told otherwise; a word
// the program does not know is reported and leaves that.
TEST(Settings, ReaderView) {
  EXPECT_EQ(parse_settings("").output.reader, ReaderView::automatic);
  const std::pair<const char*, ReaderView> words[] = {{"auto", ReaderView::automatic},
                                                      {"article", ReaderView::article},
                                                      {"whole", ReaderView::whole}};
  for (const auto& [word, view] : words) {
    const SettingsRead read = read_settings(std::string("[output]\nreader = ") + word);
    // For "auto" the value equals the built-in one, so only the empty problem list shows that the
    // word was accepted.
    EXPECT_TRUE(read.problems.empty()) << word;
    EXPECT_EQ(read.settings.output.reader, view) << word;
    EXPECT_EQ(parse_reader_view(word), view);
  }
  // Words are matched by case: "Whole" is refused though "whole" is known.
  const SettingsRead read = read_settings("[output]\nreader = Whole");
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].key, "reader");
  EXPECT_EQ(read.problems[0].what, "的值不是 auto、article 或 whole，改用内置值。");
  EXPECT_EQ(read.settings.output.reader, ReaderView::automatic);
  // parse_reader_view only says that the word is unknown; falling back to the built-in value is
  // left to the reading of the settings.
  EXPECT_EQ(parse_reader_view("none"), std::nullopt);
}

TEST(Settings, ProblemLineNamesFileLineSectionAndKey) {
  const SettingsRead read = read_settings("[search]\nsearch_origin = so.csdn.net\n");
  ASSERT_EQ(read.problems.size(), 1u);
  // The text stored in a problem starts after the key; file, line, section and key are put before
  // it here. The file name is just the string passed in.
  EXPECT_EQ(settings_problem_line("varrowen.ini", read.problems[0]),
            "设置文件 varrowen.ini 第 2 行：[search] search_origin "
            "的值不是 http 或 https 网址，改用内置值。");
}

// [output] formats: a comma list of known names; anything else, and formats wkhtmltopdf cannot
// make when it is the engine asked for, are reported on the formats line and leave the PDF
// alone, whichever key comes first.
TEST(Settings, OutputFormats) {
  struct Case {
    const char* name;
    const char* text;
    OutputFormats formats;      // {pdf, markdown, html, epub}
    int problem_line;           // 0: none
    const char* problem_names;  // words the problem names
  };
  // Default construction must mean the PDF alone. The case that asks for "formats = pdf"
  // explicitly expects this same value.
  const OutputFormats pdf_only{};
  const Case cases[] = {
      {"default", "", pdf_only, 0, ""},
      {"every format, blanks around names",
       "[output]\nformats = pdf , markdown,html,epub",
       {true, true, true, true},
       0,
       ""},
      {"without the pdf, a name twice",
       "[output]\nformats = html,markdown,html",
       {false, true, true, false},
       0,
       ""},
      {"unknown name", "[output]\nformats = pdf,docx", pdf_only, 2, "docx"},
      {"names are lower case", "[output]\nformats = PDF", pdf_only, 2, "PDF"},
      {"empty list", "[output]\nformats =", pdf_only, 2, ""},
      {"empty name", "[output]\nformats = pdf,,html", pdf_only, 2, ""},
      {"trailing comma", "[output]\nformats = pdf,", pdf_only, 2, ""},
      {"wkhtmltopdf after", "[output]\nformats = pdf,markdown\n[pdf]\nengine = wkhtmltopdf",
       pdf_only, 2, "wkhtmltopdf"},
      {"wkhtmltopdf before", "[pdf]\nengine = wkhtmltopdf\n[output]\n\nformats = epub", pdf_only, 5,
       "wkhtmltopdf"},
      {"wkhtmltopdf and the pdf alone", "[pdf]\nengine = wkhtmltopdf\n[output]\nformats = pdf",
       pdf_only, 0, ""},
      {"chromium makes them all",
       "[pdf]\nengine = chromium\n[output]\nformats = html",
       {false, false, true, false},
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.text);
    EXPECT_EQ(read.settings.output.formats, c.formats);
    if (c.problem_line == 0) {
      EXPECT_TRUE(read.problems.empty());
      continue;
    }
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].line, c.problem_line);
    EXPECT_EQ(read.problems[0].section, "output");
    EXPECT_EQ(read.problems[0].key, "formats");
    // An empty problem_names is found in any string, so for those cases this line checks nothing.
    EXPECT_NE(read.problems[0].what.find(c.problem_names), std::string::npos)
        << read.problems[0].what;
    EXPECT_TRUE(read.problems[0].what.ends_with("改用内置值。") ||
                read.problems[0].what.ends_with("改用内置值 pdf。"))
        << read.problems[0].what;
  }
  // The engine asked for stays: only the formats go back.
  EXPECT_EQ(parse_settings("[output]\nformats = html\n[pdf]\nengine = wkhtmltopdf").engine.choice,
            EngineChoice::wkhtmltopdf);
}

// dir_ must stay declared before file_, whose initialiser uses it. file_ is only a path: each test
// creates what stands there.
class SettingsFile : public testing::Test {
 protected:
  TempDir dir_;
  fs::path file_ = dir_.path() / "varrowen.ini";
};

TEST_F(SettingsFile, UnreadableOrOversizedFileLeavesTheDefaults) {
  struct Case {
    const char* name;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*make)(const fs::path& file);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
      {"over 1 MiB",
       [](const fs::path& file) {
         // The 35 bytes of valid settings come on top of the full limit, so the file is over it by
         // 35. They stand first to show that not even the beginning of such a file is used. The
         // temporary stream closes at the end of the statement, before the file is read.
         std::ofstream(file, std::ios::binary) << "[search]\nblog_domain = big.example\n"
                                               << std::string(kMaxSettingsFileBytes, ';');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case made; a folder left at this path would keep the next case from
    // writing its file.
    fs::remove_all(file_);
    c.make(file_);
    const SettingsRead read = read_settings_file(file_);
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].line, 0);
    EXPECT_EQ(read.settings.search.blog_domain, "blog.csdn.net");
  }
}

TEST_F(SettingsFile, FileOfExactlyTheLimitIsRead) {
  const std::string text = "[search]\nblog_domain = big.example\n";
  // The padding brings the total to the limit exactly, and as blank lines it adds no problems.
  // Together with the oversized case this fixes the limit as inclusive.
  std::ofstream(file_, std::ios::binary)
      << text << std::string(kMaxSettingsFileBytes - text.size(), '\n');
  const SettingsRead read = read_settings_file(file_);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.settings.search.blog_domain, "big.example");
}

}  // namespace

}  // namespace varrowen
