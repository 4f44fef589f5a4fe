// What a saved PDF keeps of its source, what the output folder says is saved, and the book of
// several PDFs: the real converter on loopback pages, read back with pdfinfo, pdftotext and
// qpdf.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "core/source_note.h"
#include "core/verbosity.h"
#include "engine/source_line.h"
#include "pdf/book.h"
#include "pdf/provenance.h"
#include "pdf/saved_sources.h"
#include "saver/converter.h"
#include "saver/file_name.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/minimal_pdf.h"
#include "support/pdf_reading.h"
#include "support/saver_fixture.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string today() {
  return saving_date(std::chrono::system_clock::now());
}

class SavedPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fixtures = VARROWEN_PDF_FIXTURES;
    for (const char* page : {"current_article.html", "plain_page.html"}) {
      FixtureReply reply;
      reply.body = file_bytes(fixtures / page);
      server_.serve(std::string("/pdf/") + page, reply);
    }
    settings_.search_dir = no_stand_in_.path();
    settings_.engine.time_limit = 120s;
  }

  TempDir no_stand_in_;
  TempDir out_;
  FixtureServer server_{FixtureServer::Scheme::http};
  EngineSetup settings_;
};

// The information names the title as the pane shows it (not the file name made of it), the
// address and the program; the printed page ends with the source line, after the article's
// body on a cleaned article, and the address is shown as text whatever it holds.
TEST_F(SavedPdfTest, NamesItsSourceInTheInformationAndOnThePage) {
  struct Case {
    const char* name;
    std::string path;
    bool clean;
    bool source_line;
    bool last_text;  // nothing is printed after it (the plain page's sidebar floats beside)
  };
  const Case cases[] = {
      {"cleaned article", "/pdf/current_article.html", true, true, true},
      {"page as it is laid out", "/pdf/plain_page.html", false, true, false},
      {"address that reads as markup and script",
       "/pdf/plain_page.html?q=</p><script>document.body.innerHTML=''</script>\"'", true, true,
       false},
      {"source line off", "/pdf/current_article.html", true, false, false},
  };
  const std::string title = "归档/标题 Title";
  // Both engines, each where it is installed.
  const std::pair<EngineChoice, bool> engines[] = {
      {EngineChoice::wkhtmltopdf, find_converter("/nonexistent").has_value()},
      {EngineChoice::chromium, find_browser("/nonexistent").has_value()},
  };
  for (const auto& [engine, found] : engines) {
    SCOPED_TRACE(engine == EngineChoice::chromium ? "chromium" : "wkhtmltopdf");
    if (!found) {
      std::printf("skipped: %s is not installed here\n",
                  engine == EngineChoice::chromium ? "chromium" : "wkhtmltopdf");
      continue;
    }
    settings_.engine.choice = engine;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      settings_.pdf.clean = c.clean;
      settings_.pdf.source_line = c.source_line;
      const std::string url = server_.base_url() + c.path;
      const std::string name = pdf_file_name(title);
      ASSERT_TRUE(convert_page(settings_, url, out_.path(), name, title));
      const auto info = pdf_info(out_.path() / name);
      EXPECT_EQ(info.at("Title"), title);
      EXPECT_EQ(info.at("Subject"), url);
      EXPECT_EQ(info.at("Creator"), "Varrowen 1.0");
      EXPECT_FALSE(info.at("CreationDate").empty());

      const std::string text = without_blanks(pdf_text(out_.path() / name));
      const std::string line = without_blanks(source_note(url, today()));
      const auto at = text.find(line);
      if (!c.source_line) {
        EXPECT_EQ(text.find("本文转存自"), std::string::npos) << text;
        continue;
      }
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_GT(at, text.find("ArticleLastLine")) << text;
      if (c.last_text) {
        EXPECT_TRUE(text.ends_with(line)) << text;
      }
    }
  }
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{pdf_file_name(title)});
}

// The script is handed to the converter as an argument: all of it ASCII, whatever the address
// holds, so that no code page or line separator can change it on the way.
TEST(SourceLineScript, IsAsciiAndKeepsTheAddressInAStringLiteral) {
  const std::string address = "https://h/路径?a=\xE2\x80\xA8\"');alert(1)//";
  const std::string script = source_line_script(address, "2026-03-15");
  for (const char c : script) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << script;
  EXPECT_NE(script.find("\\u2028"), std::string::npos);
  EXPECT_NE(script.find("\\\"');alert(1)//"), std::string::npos) << script;
  EXPECT_EQ(script.find("innerHTML"), std::string::npos);
}

// Writing the information is part of the attempt: a PDF that the converter finished but that
// cannot be read fails it, and nothing is left behind.
TEST(SavedPdfFailure, InformationThatCannotBeWrittenFailsTheAttempt) {
  TempDir bin, out;
  write_file(bin.path() / "wkhtmltopdf",
             "#!/bin/sh\nfor last; do :; done\n"
             "printf '%%PDF-1.4\\nxref\\n0 0\\ntrailer\\n<< >>\\nstartxref\\n9\\n%%%%EOF\\n' > "
             "\"$last\"\n");
  fs::permissions(bin.path() / "wkhtmltopdf", fs::perms::owner_all);
  EngineSetup settings;
  settings.search_dir = bin.path();
  set_verbosity(Verbosity::verbose);  // the failed attempt says why at once
  testing::internal::CaptureStderr();
  EXPECT_FALSE(convert_page(settings, "http://127.0.0.1/a", out.path(), "a.pdf", "a"));
  const std::string said = testing::internal::GetCapturedStderr();
  set_verbosity(Verbosity::normal);
  EXPECT_NE(said.find("saving \"a.pdf\" failed: writing the document information"),
            std::string::npos)
      << said;
  EXPECT_TRUE(names_in(out.path()).empty());
}

// The one-page stand-in as an engine writes it, with a Producer of its own, its
// cross-references a table or (in object streams) a stream.
std::string engine_pdf(bool cross_reference_stream) {
  const std::string plain = one_page_pdf();
  QPDF pdf;
  pdf.processMemoryFile("engine.pdf", plain.data(), plain.size());
  QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  info.replaceKey("/Producer", QPDFObjectHandle::newString("Skia/PDF"));
  pdf.getTrailer().replaceKey("/Info", info);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  if (cross_reference_stream) writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()};
}

// The information goes into an engine's PDF of either kind, the Producer kept, and the file
// reads without repair, also when it is written once more: for a table of cross-references
// as the engine's bytes followed by an update of their own.
TEST(SavedPdfInformation, IsWrittenIntoEitherKindOfCrossReferences) {
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "cross-reference stream" : "cross-reference table");
    const TempDir scratch;
    const std::string engine = engine_pdf(stream);
    write_file(scratch.path() / "engine.pdf", engine);
    write_provenance(scratch.path() / "engine.pdf", scratch.path() / "once.pdf",
                     {"第一", "https://example.com/1", std::chrono::system_clock::now(), "作者"});
    write_provenance(
        scratch.path() / "once.pdf", scratch.path() / "twice.pdf",
        {"第二", "https://example.com/2", std::chrono::system_clock::now(), std::nullopt});
    if (!stream) {
      EXPECT_TRUE(file_bytes(scratch.path() / "once.pdf").starts_with(engine));
    }
    const std::pair<const char*, std::string> files[] = {{"once.pdf", "第一"},
                                                         {"twice.pdf", "第二"}};
    for (const auto& [name, title] : files) {
      SCOPED_TRACE(name);
      const fs::path file = scratch.path() / name;
      const auto info = pdf_info(file);
      EXPECT_EQ(info.at("Title"), title);
      EXPECT_EQ(info.at("Producer"), "Skia/PDF");
      EXPECT_EQ(info.at("Creator"), "Varrowen 1.0");
      EXPECT_EQ(info.at("Author"), "作者");  // the second writing names none, and keeps it
      EXPECT_EQ(pdf_pages(file), 1);
      QPDF read;
      read.setSuppressWarnings(true);
      read.setAttemptRecovery(false);
      read.processFile(file.c_str());
      EXPECT_EQ(read.getAllPages().size(), 1u);
      EXPECT_FALSE(read.anyWarnings());
      const auto source = read_recorded_source(file);
      ASSERT_TRUE(source.has_value());
      EXPECT_EQ(source->title, title);
    }
  }
}

// A PDF with the given information, made from the one-page stand-in.
void write_saved_pdf(const fs::path& file, const std::string& title, const std::string& address) {
  const TempDir scratch;
  write_file(scratch.path() / "plain.pdf", one_page_pdf());
  write_provenance(scratch.path() / "plain.pdf", file,
                   {title, address, std::chrono::system_clock::now(), std::nullopt});
}

// Only what is plainly a saved page of ours counts; nothing else in the folder is followed,
// read whole or taken for an address.
TEST(SavedSources, ReadsTheAddressesThatThePdfsRecord) {
  TempDir dir, elsewhere;
  write_saved_pdf(dir.path() / "一.pdf", "一/1", "https://h/1");
  write_saved_pdf(dir.path() / "UPPER.PDF", "Upper", "https://h/upper");
  write_saved_pdf(dir.path() / "note.pdf", "Note", "see my notes");
  write_saved_pdf(dir.path() / ".varrowen-1-info0.pdf.part", "Part", "https://h/part");
  write_saved_pdf(dir.path() / "saved.txt", "Text", "https://h/text");
  write_saved_pdf(dir.path() / "big.pdf", std::string(5000, 'b'), "https://h/big");
  write_saved_pdf(elsewhere.path() / "outside.pdf", "Outside", "https://h/outside");
  fs::create_symlink(elsewhere.path() / "outside.pdf", dir.path() / "link.pdf");
  write_file(dir.path() / "broken.pdf", "%PDF-1.4 not really");
  fs::create_directory(dir.path() / "folder.pdf");

  SavedSourceLimits limits;
  limits.max_file_bytes = fs::file_size(dir.path() / "big.pdf") - 1;
  const auto saved = read_saved_sources(dir.path(), limits);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved.at("https://h/1").title, "一/1");
  EXPECT_EQ(saved.at("https://h/1").file, dir.path() / "一.pdf");
  EXPECT_EQ(saved.at("https://h/upper").title, "Upper");

  limits.max_files = 1;
  EXPECT_LE(read_saved_sources(dir.path(), limits).size(), 1u);
  EXPECT_TRUE(read_saved_sources(dir.path() / "absent").empty());
}

// A PDF of `pages` empty pages whose bookmarks nest: "第一节" on the last page holding
// "小节" on the first.
void write_article_with_bookmarks(const fs::path& file, int pages) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 200, 200)));
    pdf.addPage(pdf.makeIndirectObject(page), false);
  }
  const auto& all = pdf.getAllPages();
  auto item = [&](const char* title, QPDFObjectHandle page) {
    QPDFObjectHandle mark = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    mark.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    mark.replaceKey("/Dest",
                    QPDFObjectHandle::newArray(
                        {page, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newInteger(0),
                         QPDFObjectHandle::newInteger(100), QPDFObjectHandle::newNull()}));
    return mark;
  };
  QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  QPDFObjectHandle section = item("第一节", all.back());
  QPDFObjectHandle sub = item("小节", all.front());
  outlines.replaceKey("/First", section);
  outlines.replaceKey("/Last", section);
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
  section.replaceKey("/Parent", outlines);
  section.replaceKey("/First", sub);
  section.replaceKey("/Last", sub);
  section.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
  sub.replaceKey("/Parent", section);
  pdf.getRoot().replaceKey("/Outlines", outlines);
  QPDFWriter writer(pdf, file.c_str());
  writer.write();
}

class BookTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

// The pages in order, one top-level bookmark per article on its first page, the article's own
// bookmarks beneath it leading to the same pages as before.
TEST_F(BookTest, HoldsEveryArticleUnderItsOwnBookmark) {
  write_article_with_bookmarks(dir_.path() / "a.pdf", 2);
  write_file(dir_.path() / "b.pdf", one_page_pdf());
  write_article_with_bookmarks(dir_.path() / "c.pdf", 3);
  const std::vector<BookArticle> articles = {
      {dir_.path() / "a.pdf", "甲"}, {dir_.path() / "b.pdf", "乙"}, {dir_.path() / "c.pdf", "丙"}};
  EXPECT_EQ(write_book(articles, dir_.path(), "书.pdf", "书", now_), 6u);

  const fs::path book = dir_.path() / "书.pdf";
  EXPECT_EQ(pdf_pages(book), 6);
  EXPECT_EQ(pdf_info(book).at("Title"), "书");
  const auto marks = pdf_bookmarks(book);
  ASSERT_EQ(marks.size(), 3u);
  const std::pair<std::string, int> top[] = {{"甲", 1}, {"乙", 3}, {"丙", 4}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(marks[i].title, top[i].first);
    EXPECT_EQ(marks[i].page, top[i].second);
  }
  ASSERT_EQ(marks[2].kids.size(), 1u);
  EXPECT_EQ(marks[2].kids[0].title, "第一节");
  EXPECT_EQ(marks[2].kids[0].page, 6);
  ASSERT_EQ(marks[2].kids[0].kids.size(), 1u);
  EXPECT_EQ(marks[2].kids[0].kids[0].title, "小节");
  EXPECT_EQ(marks[2].kids[0].kids[0].page, 4);
  EXPECT_TRUE(marks[1].kids.empty());
}

// Whole or absent: an article that cannot be read leaves no book and no temporary file, and an
// earlier book of that name as it was.
TEST_F(BookTest, AFailureLeavesNoBookBehind) {
  write_file(dir_.path() / "a.pdf", one_page_pdf());
  write_file(dir_.path() / "bad.pdf", "%PDF-1.4 cut short");
  const std::vector<BookArticle> articles = {{dir_.path() / "a.pdf", "甲"},
                                             {dir_.path() / "bad.pdf", "坏"}};
  EXPECT_THROW(write_book(articles, dir_.path(), "书.pdf", "书", now_), std::runtime_error);
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"a.pdf", "bad.pdf"}));

  write_file(dir_.path() / "书.pdf", "earlier book");
  EXPECT_THROW(write_book(articles, dir_.path(), "书.pdf", "书", now_), std::runtime_error);
  EXPECT_EQ(file_bytes(dir_.path() / "书.pdf"), "earlier book");
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"a.pdf", "bad.pdf", "书.pdf"}));
}

// A batch's book holds every page the batch found, far more articles than a process may have
// files open: the articles are read as the book is written, not each held open till then.
TEST_F(BookTest, HoldsMoreArticlesThanFilesMayBeOpen) {
  constexpr std::size_t kArticles = 1500;
  std::vector<BookArticle> articles;
  for (std::size_t i = 0; i < kArticles; ++i) {
    const fs::path file = dir_.path() / (std::to_string(i) + ".pdf");
    write_file(file, i % 2 == 0 ? one_page_pdf() : pdf_of_empty_pages(2));
    articles.push_back({file, "第" + std::to_string(i) + "篇"});
  }
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit few = old;
  few.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  std::size_t pages = 0;
  std::string failure;
  try {
    pages = write_book(articles, dir_.path(), "书.pdf", "书", now_);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(pages, kArticles / 2 * 3);
  const fs::path book = dir_.path() / "书.pdf";
  EXPECT_EQ(pdf_pages(book), static_cast<int>(pages));
  const auto marks = pdf_bookmarks(book);
  ASSERT_EQ(marks.size(), kArticles);
  EXPECT_EQ(marks.back().title, "第1499篇");
  EXPECT_EQ(marks.back().page, static_cast<int>(pages) - 1);
}

}  // namespace

}  // namespace varrowen
