// The converter runner with the real wkhtmltopdf on loopback pages.
#include <gtest/gtest.h>

#include "saver/converter.h"
#include "saver/file_name.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The title and both extras are pasted in unescaped, so callers pass ready markup. head_extra
// lands after the title, body_extra at the end of the body.
std::string page(const std::string& title, const std::string& head_extra = "",
                 const std::string& body_extra = "") {
  return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title>" + head_extra +
         "</head><body><h1>中文页面</h1><p>你好，世界。</p>" + body_extra + "</body></html>";
}

// Checks both ends of the file, because a truncated PDF still starts correctly but has lost its
// tail. "%PDF-1.4 earlier\nstartxref\n9\n%%EOF\n" passes; without its last line it does not.
bool is_whole(const std::string& pdf) {
  // Line ends after the end marker are allowed. Empty or blank input gives npos, which is rejected
  // before end + 1 could wrap to 0.
  const auto end = pdf.find_last_not_of(" \r\n");
  return pdf.starts_with("%PDF-") && end != std::string::npos &&
         pdf.substr(0, end + 1).ends_with("%%EOF") && pdf.find("startxref") != std::string::npos;
}

class RealConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a machine without the converter
    // reports a skip, not a failure.
    if (!find_converter(no_stand_in_.path())) GTEST_SKIP() << "wkhtmltopdf is not installed here";
    settings_.search_dir = no_stand_in_.path();
    settings_.engine.time_limit = 120s;
    FixtureReply chinese;
    chinese.body = page("中文标题");
    site_.serve("/chinese", chinese);
    FixtureReply broken;
    // Covers two kinds of broken media: paths the fixture site was never given, and an address on
    // port 1 where no server is expected.
    broken.body = page("坏图片", "<link rel=\"stylesheet\" href=\"/missing.css\">",
                       "<img src=\"/missing.png\"><img src=\"http://127.0.0.1:1/x.png\">");
    site_.serve("/broken-media", broken);
  }
  std::string url(const std::string& path) const { return site_.base_url() + path; }

  // Nothing here writes to this folder, so the search directory handed to the converter lookup
  // stays empty.
  TempDir no_stand_in_;
  TempDir out_;
  // The converter does not check certificates; plain HTTP keeps the test to the point.
  FixtureServer site_{FixtureServer::Scheme::http};
  EngineSetup settings_;
};

TEST_F(RealConverterTest, SavesChinesePageAsAWholePdfUnderItsFinalName) {
  ASSERT_TRUE(convert_page(settings_, url("/chinese"), out_.path(), "中文标题.pdf", "中文标题"));
  EXPECT_FALSE(site_.requests().empty());
  // Comparing the whole set of names also catches a temporary file left beside the PDF.
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"中文标题.pdf"});
  EXPECT_TRUE(is_whole(file_bytes(out_.path() / "中文标题.pdf")));
}

TEST_F(RealConverterTest, BrokenImagesAndStyleSheetsDoNotFailThePage) {
  ASSERT_TRUE(convert_page(settings_, url("/broken-media"), out_.path(), "坏图片.pdf", "坏图片"));
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"坏图片.pdf"});
  EXPECT_TRUE(is_whole(file_bytes(out_.path() / "坏图片.pdf")));
}

// A title far longer than a file name may be: the name is shortened, the page saved.
TEST_F(RealConverterTest, SavesAPageWithAHundredCharacterChineseTitle) {
  std::string title;
  // Each character takes three bytes in UTF-8, so the title has 300 bytes, already over the 255
  // checked below.
  for (int i = 0; i < 100; ++i) title += "长";
  FixtureReply reply;
  reply.body = page(title);
  site_.serve("/long", reply);
  const std::string name = pdf_file_name(title);
  ASSERT_TRUE(convert_page(settings_, url("/long"), out_.path(), name, title));
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{name});
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".pdf"));
  RecordProperty("file_name_bytes", std::to_string(name.size()));
}

TEST_F(RealConverterTest, UnreachablePageFailsAndKeepsTheEarlierFile) {
  // Text that is_whole would accept, so the old file stands for a good PDF from an earlier run.
  const std::string earlier = "%PDF-1.4 earlier\nstartxref\n9\n%%EOF\n";
  write_file(out_.path() / "page.pdf", earlier);
  EXPECT_FALSE(convert_page(settings_, "http://127.0.0.1:1/", out_.path(), "page.pdf", "page"));
  EXPECT_EQ(file_bytes(out_.path() / "page.pdf"), earlier);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});
}

// On a full disk the converter reports success after writing a truncated PDF.
TEST_F(RealConverterTest, FullDiskKeepsTheEarlierPdf) {
  std::string paragraphs;
  for (int i = 0; i < 40; ++i)
    paragraphs += "<p>第" + std::to_string(i) + "段：正文 body text。</p>";
  FixtureReply reply;
  reply.body = page("满", "", paragraphs);
  site_.serve("/full", reply);
  // The first run has no limit: it proves that the page converts and leaves the earlier PDF for
  // the second run to threaten.
  ASSERT_TRUE(convert_page(settings_, url("/full"), out_.path(), "满.pdf", "满"));
  const std::string earlier = file_bytes(out_.path() / "满.pdf");
  // A PDF of 8192 bytes or fewer could be written in full under the limit, and the second run
  // would then rightly succeed.
  ASSERT_GT(earlier.size(), 8192u) << "the page must not fit in what the disk has left";
  {
    // The inner block ends this object's life before the files are read back.
    FileSizeLimit full(8192);
    EXPECT_FALSE(convert_page(settings_, url("/full"), out_.path(), "满.pdf", "满"));
  }
  EXPECT_EQ(file_bytes(out_.path() / "满.pdf"), earlier);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"满.pdf"});
}

TEST_F(RealConverterTest, MissingOutputFolderFails) {
  // The converter itself reports success here without writing anything.
  EXPECT_FALSE(convert_page(settings_, url("/chinese"), out_.path() / "absent", "x.pdf", "x"));
  // A failed conversion must not create the missing folder either.
  EXPECT_FALSE(fs::exists(out_.path() / "absent"));
}

}  // namespace

}  // namespace varrowen
