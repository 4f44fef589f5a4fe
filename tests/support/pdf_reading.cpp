/*
 * Runs the poppler and qpdf command-line tools on a PDF and turns what they print into values that
 * tests can compare. Each reader goes through command_output(), which throws when the tool fails,
 * so the parsing sees only the output of a successful run.
 */
#include "support/pdf_reading.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "process/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;

// Through a file: the runner gives children no standard output.
std::string command_output(std::vector<std::string> argv) {
  const TempDir dir;
  const fs::path out = dir.path() / "out";
  // The shell takes the first argument after the script as $0, here the output file, and the rest
  // as "$@", the command itself. The quotes keep paths with spaces whole.
  argv.insert(argv.begin(), {"/bin/sh", "-c", "\"$@\" > \"$0\"", out.string()});
  auto child = ChildProcess::spawn(argv);
  // Four entries now stand before the command, so argv[4] is the tool's path.
  if (child.wait_for(std::chrono::seconds(60)) != 0)
    throw std::runtime_error("failed: " + argv[4] + " (poppler-utils, qpdf)");
  return file_bytes(out);
}

namespace {

// Page 0 marks a bookmark without a numeric target page. Children are converted the same way, in
// their order.
PdfBookmark bookmark_of(const nlohmann::json& outline) {
  PdfBookmark mark{outline.value("title", ""), 0, {}};
  if (outline.contains("destpageposfrom1") && outline["destpageposfrom1"].is_number())
    mark.page = outline["destpageposfrom1"].get<int>();
  for (const auto& kid : outline.value("kids", nlohmann::json::array()))
    mark.kids.push_back(bookmark_of(kid));
  return mark;
}

}  // namespace

std::map<std::string, std::string> pdf_info(const fs::path& pdf) {
  std::istringstream lines(command_output({"/usr/bin/pdfinfo", "-enc", "UTF-8", pdf.string()}));
  std::map<std::string, std::string> info;
  for (std::string line; std::getline(lines, line);) {
    // Only the first colon splits, so a time such as 10:20:30 in a value stays whole.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto value = line.find_first_not_of(' ', colon + 1);
    info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return info;
}

int pdf_pages(const fs::path& pdf) {
  // Throws when pdfinfo printed no "Pages" line.
  return std::stoi(pdf_info(pdf).at("Pages"));
}

std::string pdf_text(const fs::path& pdf) {
  return command_output({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
}

std::string pdf_page_text(const fs::path& pdf, int page) {
  const std::string n = std::to_string(page);
  return command_output(
      {"/usr/bin/pdftotext", "-enc", "UTF-8", "-f", n, "-l", n, pdf.string(), "-"});
}

std::vector<PdfImage> pdf_images(const fs::path& pdf) {
  std::istringstream lines(command_output({"/usr/bin/pdfimages", "-list", pdf.string()}));
  std::vector<PdfImage> images;
  // Two lines of heading, then "page num type width height color ...".
  std::string line;
  for (int heading = 0; heading < 2; ++heading) std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    PdfImage image;
    int num = 0;
    std::string type;
    if (!(fields >> image.page >> num >> type >> image.width >> image.height))
      throw std::runtime_error("pdfimages -list printed an unexpected line: " + line);
    // Other types, such as the soft mask of a transparent picture, have rows of their own and are
    // not counted.
    if (type == "image") images.push_back(image);
  }
  return images;
}

std::vector<PdfBookmark> pdf_bookmarks(const fs::path& pdf) {
  const auto json = nlohmann::json::parse(
      command_output({"/usr/bin/qpdf", "--json", "--json-key=outlines", pdf.string()}));
  std::vector<PdfBookmark> marks;
  for (const auto& outline : json.at("outlines")) marks.push_back(bookmark_of(outline));
  return marks;
}

// Drops ASCII blanks only, including the form feed pdftotext puts after a page; bytes of
// multi-byte UTF-8 characters never equal one of these.
std::string without_blanks(const std::string& text) {
  std::string kept;
  for (const char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') kept += c;
  return kept;
}

}  // namespace varrowen
