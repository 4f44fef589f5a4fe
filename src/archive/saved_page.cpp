/*
 * Gathers one record for a page out of up to three sibling files that share a stem. The Markdown
 * file is read first, then the HTML, then the PDF, and each later file fills only the fields still
 * empty, so the earliest source wins. A later file is opened only when something it could supply
 * is still missing. Fallbacks from the stem and the file time come last, and the site is derived
 * from the final address.
 */
#include "archive/saved_page.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "archive/page_text.h"
#include "core/ascii.h"
#include "core/file_reading.h"
#include "core/program_files.h"
#include "core/source_note.h"
#include "formats/front_matter.h"
#include "formats/onefile_html.h"
#include "web/html_title.h"
#include "web/local_network.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;  // where the files record their source

bool exists_as_file(const fs::path& file) {
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link is not counted as a page's file; a
  // failed lookup also gives false.
  return fs::is_regular_file(fs::symlink_status(file, error));
}

// The folder's archive page, which lists the pages and is none of them; a saved page that
// happens to bear its name is one.
bool is_archive_page(const fs::path& file) {
  // The name is compared first, so only a file bearing that name is opened to look for the
  // generator mark.
  return file.filename().string() == kArchivePageName &&
         onefile_html_meta(file_start(file, kHeadBytes), "generator") == kArchivePageGenerator;
}

std::string last_written(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return {};
  return saved_timestamp(std::chrono::file_clock::to_sys(written));
}

}  // namespace

std::vector<std::string> page_file_names(const std::string& stem) {
  return {stem + ".pdf", stem + ".md", stem + ".html"};
}

std::optional<std::string> page_stem_of(const std::string& file_name) {
  if (file_name.empty() || file_name.front() == '.') return std::nullopt;
  for (const std::string_view extension : {".pdf", ".md", ".html"}) {
    if (file_name.size() > extension.size() && file_name.ends_with(extension)) {
      std::string stem = file_name.substr(0, file_name.size() - extension.size());
      // Only the PDF form is refused: a Markdown or HTML file with the same ending still gives a
      // stem.
      if (extension == ".pdf" && stem.ends_with("（合集）")) return std::nullopt;
      return stem;
    }
  }
  return std::nullopt;
}

std::optional<SavedPageRecord> read_saved_page(const fs::path& output_dir,
                                               const std::string& stem) {
  SavedPageRecord record;
  record.stem = stem;
  for (const std::string& name : page_file_names(stem))
    if (exists_as_file(output_dir / name) && !is_archive_page(output_dir / name))
      record.files.push_back(name);
  // Past this point `files` has at least one name, which the `front()` below relies on.
  if (record.files.empty()) return std::nullopt;
  const auto has = [&record](const std::string& name) {
    return std::find(record.files.begin(), record.files.end(), name) != record.files.end();
  };
  const fs::path pdf = output_dir / (stem + ".pdf");
  const fs::path markdown = output_dir / (stem + ".md");
  const fs::path html = output_dir / (stem + ".html");

  if (has(stem + ".md")) {
    const std::optional<std::string> text = read_file(markdown);
    const std::string_view content = text ? std::string_view(*text) : std::string_view();
    if (content.starts_with("---\n")) {
      // The search starts at 3, the newline of the opening fence, so an empty block closes too.
      // For "---\ntitle: A\n---\n" it finds 12 and the head is the first 13 bytes, its last
      // newline included. With no closing fence, npos + 1 wraps to 0 and the head is empty.
      const std::string_view head = content.substr(0, content.find("\n---\n", 3) + 1);
      record.title = front_matter_value(head, "title");
      record.url = front_matter_value(head, "source");
      record.saved = front_matter_value(head, "saved");
    }
    record.text = markdown_text(content);
  }
  if (has(stem + ".html") && (record.url.empty() || record.text.empty())) {
    const std::optional<std::string> text = read_file(html);
    const std::string_view content = text ? std::string_view(*text) : std::string_view();
    // Metadata is looked for in the first 64 KiB only, while the text below is taken from the
    // whole document.
    const std::string_view head = content.substr(0, std::min(content.size(), kHeadBytes));
    if (record.url.empty()) record.url = onefile_html_meta(head, "source");
    if (record.saved.empty()) record.saved = onefile_html_meta(head, "saved");
    if (record.title.empty()) record.title = first_title_text(head).value_or(std::string());
    if (record.text.empty()) record.text = html_text(content);
  }
  if (has(stem + ".pdf") &&
      (record.url.empty() || record.title.empty() || record.saved.empty() || record.text.empty())) {
    const PdfContents contents = read_pdf(pdf);
    if (record.title.empty()) record.title = contents.title;
    if (record.url.empty()) record.url = contents.subject;
    if (record.saved.empty() && contents.created > 0)
      record.saved = saved_timestamp(std::chrono::system_clock::from_time_t(contents.created));
    if (record.text.empty()) record.text = contents.text;
  }
  if (record.title.empty()) record.title = stem;
  if (record.saved.empty()) record.saved = last_written(output_dir / record.files.front());
  // A PDF's Subject can be ordinary words, so a value without a scheme separator is dropped before
  // the host is taken from it.
  if (record.url.find("://") == std::string::npos) record.url.clear();
  record.site = host_of(record.url);
  return record;
}

}  // namespace varrowen
