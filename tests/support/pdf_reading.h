#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace varrowen {

// A PDF read back the way a user would look at it: poppler-utils' pdfinfo, pdftotext and
// pdfimages, and qpdf's command line for the bookmarks. Each throws std::runtime_error when its
// tool fails.

// pdfinfo's fields ("Title", "Subject", "Creator", "CreationDate", "Pages", ...) in UTF-8.
std::map<std::string, std::string> pdf_info(const std::filesystem::path& pdf);
int pdf_pages(const std::filesystem::path& pdf);
// The text layer, in UTF-8.
std::string pdf_text(const std::filesystem::path& pdf);
// The text layer of page `page` (from 1) alone.
std::string pdf_page_text(const std::filesystem::path& pdf, int page);

// One bookmark: its title, the page it leads to (from 1; 0 when none) and those beneath it.
struct PdfBookmark {
  std::string title;
  int page = 0;
  std::vector<PdfBookmark> kids;
};
std::vector<PdfBookmark> pdf_bookmarks(const std::filesystem::path& pdf);

// One image drawn in a PDF, as poppler-utils' `pdfimages -list` tells it: the page (from 1) and
// the size in pixels of the image as embedded (masks are left out).
struct PdfImage {
  int page = 0;
  int width = 0;
  int height = 0;
};
std::vector<PdfImage> pdf_images(const std::filesystem::path& pdf);
// What the program `argv` (a path first) prints on standard output; throws when it fails.
std::string command_output(std::vector<std::string> argv);

// The text without any white space, for comparing text that the layout may have wrapped.
std::string without_blanks(const std::string& text);

}  // namespace varrowen
