#include "archive_page/archive_page.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "archive_page/archive_page_files.h"
#include "archive_page/file_link.h"
#include "core/ascii.h"
#include "core/file_reading.h"
#include "core/local_time.h"
#include "core/part_file.h"
#include "core/program_files.h"
#include "core/source_note.h"
#include "core/synced_file.h"
#include "core/web_address.h"
#include "formats/article_document.h"
#include "text/base64.h"
#include "text/utf8.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeading = "已转存的网页";
constexpr std::string_view kFilterPlaceholder = "按标题或网站筛选";
// The rows are in lists of this many, each laid out and painted only near the screen: the
// browser's cost of a change then grows with the lists, not with every row.
constexpr std::size_t kRowsPerGroup = 100;
// What tells a file of the page's name for one this program made, and may replace.
const std::string kGeneratorMeta =
    "<meta name=\"generator\" content=\"" + std::string(kArchivePageGenerator) + "\">";

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

// A text of an entry made fit to show, then escaped: in the order it is stored, whatever
// direction controls it holds (which would show the rest of the row reversed), on one line,
// and UTF-8 throughout.
std::string shown_text(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_step(text, pos);
    const std::string_view bytes = text.substr(pos, step.length);
    pos += step.length;
    if (!step.valid) {
      clean += kReplacementCharacter;
    } else if (is_control(step.code_point)) {
      clean += ' ';
    } else if (!is_bidi_control(step.code_point)) {
      clean += bytes;
    }
  }
  return html_escaped(clean);
}

// "'sha256-…'", as a content security policy allows an inline element by its text.
std::string csp_hash(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return "'sha256-" +
         encode_base64(
             std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

// The name a file's link is shown by: its format.
std::string format_label(const fs::path& file) {
  const std::string extension = ascii_lower(file.extension().string());
  if (extension == ".pdf") return "PDF";
  if (extension == ".md") return "Markdown";
  if (extension == ".html" || extension == ".htm") return "HTML";
  if (extension == ".epub") return "EPUB";
  return shown_text(file.filename().string());
}

std::string count_text(std::size_t total) {
  return "共【" + std::to_string(total) + "】个网页";
}

void append_row(std::string& html, const ArchiveEntry& entry) {
  const std::string title = shown_text(entry.title);
  html += "<li>";
  if (entry.files.empty()) {
    html += "<span class=\"title\">" + title + "</span>";
  } else {
    html += "<a class=\"title\" href=\"" + relative_file_link(entry.files.front()) + "\">" + title +
            "</a>";
  }
  const std::string site = shown_text(entry.site);
  if (is_web_address(entry.source)) {
    html += "<a class=\"site\" href=\"" + html_escaped(entry.source) +
            "\" rel=\"noreferrer noopener\">" + site + "</a>";
  } else {
    html += "<span class=\"site\">" + site + "</span>";
  }
  html += "<time datetime=\"" + saved_timestamp(entry.saved) + "\">" +
          format_local_time(entry.saved, "%Y-%m-%d %H:%M") + "</time><span class=\"files\">";
  for (const fs::path& file : entry.files) {
    html += "<a href=\"" + relative_file_link(file) + "\">" + format_label(file) + "</a>";
  }
  html += "</span></li>\n";
}

}  // namespace

std::string archive_page_html(std::vector<ArchiveEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.saved > b.saved; });
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing is loaded from anywhere; only our own script and style, known by their hashes,
      // take effect, whatever a title holds.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
      csp_hash(kArchiveFilterScript) + "; style-src " + csp_hash(kArchivePageStyle) +
      "; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
      kGeneratorMeta + "\n<title>" + std::string(kHeading) + "</title>\n<style>" +
      std::string(kArchivePageStyle) + "</style>\n</head>\n<body>\n<h1>" + std::string(kHeading) +
      "</h1>\n<input id=\"filter\" type=\"search\" placeholder=\"" +
      std::string(kFilterPlaceholder) + "\" aria-label=\"" + std::string(kFilterPlaceholder) +
      "\" autocomplete=\"off\">\n<p id=\"count\" aria-live=\"polite\">" +
      count_text(entries.size()) + "</p>\n<div id=\"pages\">\n";
  html.reserve(html.size() + entries.size() * 800);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % kRowsPerGroup == 0) html += i == 0 ? "<ul>\n" : "</ul>\n<ul>\n";
    append_row(html, entries[i]);
  }
  if (!entries.empty()) html += "</ul>\n";
  html += "</div>\n<script>" + std::string(kArchiveFilterScript) + "</script>\n</body>\n</html>\n";
  return html;
}

void write_archive_page(const fs::path& output_dir, const std::vector<ArchiveEntry>& entries) {
  const fs::path target = output_dir / kArchivePageName;
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error)) &&
      file_start(target, 4096).find(kGeneratorMeta) == std::string::npos) {
    throw std::runtime_error(target.string() + " is not an archive page: it was left as it is");
  }
  PartFile part(target);
  write_synced(part.path(), archive_page_html(entries));
  part.commit();
}

}  // namespace varrowen
