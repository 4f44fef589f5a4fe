#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace varrowen {

// One saved page as the archive page lists it.
struct ArchiveEntry {
  std::string title;
  std::string site;    // the host it was saved from, e.g. "blog.csdn.net"
  std::string source;  // the address it was saved from; linked only when it is a web address
  std::chrono::system_clock::time_point saved;
  // The files saved for it, relative to the output folder ("标题.pdf", "标题.md", …), in the
  // order their links are shown; the title links to the first.
  std::vector<std::filesystem::path> files;
};

// The archive page's HTML for `entries`, newest first (entries saved at the same moment keep
// their order): a heading, a filter box that narrows the list by title and site as one types,
// a count, and each page's title, site, date and links to its files. It loads nothing and runs
// only its own inline script, allowed by its hash; every text of an entry is escaped, and its
// bidirectional controls, control characters and bytes that are not UTF-8 are taken out.
std::string archive_page_html(std::vector<ArchiveEntry> entries);

// Makes the archive page (kArchivePageName) in `output_dir` anew for `entries`, whole or not at
// all: written under a temporary name, synced and renamed over the earlier one. Call it once a
// run has saved its pages. Throws std::system_error when it cannot be written (the earlier
// page then stays), and std::runtime_error, writing nothing, when a file of that name is there
// that is no archive page (a saved page of the same title, say), which is never replaced.
void write_archive_page(const std::filesystem::path& output_dir,
                        const std::vector<ArchiveEntry>& entries);

}  // namespace varrowen
