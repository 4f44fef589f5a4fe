/*
 * Turns the index's pages into archive page entries and writes the page from them; a
 * std::exception from either step becomes one notice line, not an error for the run.
 */
#include "commands/archive_page_update.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <vector>

#include "archive/archive_find.h"
#include "archive_page/archive_page.h"
#include "core/program_files.h"
#include "text/one_line.h"

namespace varrowen {

namespace {

ArchiveEntry entry_of(IndexedPage page) {
  ArchiveEntry entry{std::move(page.title),
                     std::move(page.site),
                     std::move(page.url),
                     std::chrono::system_clock::from_time_t(timestamp_seconds(page.saved)),
                     {}};
  // Just the file name is kept: /out/a.pdf goes in as a.pdf, without the folder in front of it.
  for (const std::filesystem::path& file : page.files) entry.files.push_back(file.filename());
  return entry;
}

}  // namespace

void update_archive_page(const std::filesystem::path& output_dir, const IndexNotice& notice) {
  try {
    std::vector<ArchiveEntry> entries;
    for (IndexedPage& page : archive_pages_newest_first(output_dir, notice))
      entries.push_back(entry_of(std::move(page)));
    write_archive_page(output_dir, entries);
  } catch (const std::exception& error) {
    // A null notice is allowed: the failure then passes in silence and the run goes on.
    if (notice) {
      notice("“" + (output_dir / kArchivePageName).string() + "”未能更新：" +
             one_line(error.what()));
    }
  }
}

void say_on_standard_error(const std::string& line) {
  std::cerr << line << std::endl;
}

}  // namespace varrowen
