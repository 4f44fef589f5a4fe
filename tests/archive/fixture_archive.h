#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varrowen {

// One saved page of the fixture archive, as the saver leaves it: `stem`.md with its front
// matter, `stem`.html as the one-file HTML writes its head, `stem`.pdf with its document
// information and its text in a standard font (ASCII only: the PDF's own text is read).
struct FixturePage {
  std::string stem;
  std::string title;
  std::string url;
  std::string saved;  // "2026-03-15T09:30:00+08:00"
  std::string text;   // the article's text; for the HTML its body, markup and all
  bool markdown = true;
  bool html = false;
  bool pdf = false;
};

// About thirty pages: Chinese, English, Japanese, Korean and mixed, full-width forms, phrases,
// sites, dates, a page saved only as HTML and one only as PDF.
const std::vector<FixturePage>& fixture_pages();

// Writes the page's files into `output_dir`.
void write_fixture_page(const std::filesystem::path& output_dir, const FixturePage& page);

// A PDF of one page showing `lines` in Helvetica, with its document information.
std::string pdf_with_text(const std::vector<std::string>& lines, const std::string& title,
                          const std::string& subject, const std::string& creation_date);

}  // namespace varrowen
