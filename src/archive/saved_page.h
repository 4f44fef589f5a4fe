#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varrowen {

// A saved page as the index holds it, read from its files in the output folder: a page is the
// files of one name, "<stem>.pdf", "<stem>.md" and "<stem>.html", each there or not.
struct SavedPageRecord {
  std::string stem;
  std::string title;  // as the files record it, else the stem
  std::string url;    // the address it was saved from (empty when no file records one)
  std::string site;   // the address's host, in lower case
  std::string saved;  // when, "2026-12-16T12:05:09+08:00" (the files' record, else the time
                      // the first file was last written)
  std::vector<std::string> files;  // the names present, PDF first, then Markdown and HTML
  std::string text;                // the article's text (Markdown's, else PDF's, else HTML's)
};

// The file names a page of `stem` may have, in the order above.
std::vector<std::string> page_file_names(const std::string& stem);

// Whether `file_name` in the output folder is a page's file, and its stem when it is: a PDF,
// Markdown or HTML file directly in the folder, not the program's own (a name starting with
// ".") nor a batch's book ("…（合集）.pdf").
std::optional<std::string> page_stem_of(const std::string& file_name);

// Reads the page `stem` from `output_dir`: nothing when none of its files is there. The
// folder's archive page (kArchivePageName, as this program writes it) is no page's file.
std::optional<SavedPageRecord> read_saved_page(const std::filesystem::path& output_dir,
                                               const std::string& stem);

}  // namespace varrowen
