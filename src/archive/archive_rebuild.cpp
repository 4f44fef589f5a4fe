/*
 * Brings the index in line with the page files in its folder. A rebuild compares the stems read
 * from the file names with those the index holds, puts in the pages that are wanted and then takes
 * out those without a file. The single-page update does the same for one stem on an index it opens
 * itself, and turns exceptions into a notice.
 */
#include "archive/archive_rebuild.h"

#include <set>
#include <system_error>

#include "archive/saved_page.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

std::set<std::string> stems_present(const fs::path& output_dir) {
  std::set<std::string> stems;
  std::error_code error;
  for (fs::directory_iterator it(output_dir, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    if (auto stem = page_stem_of(it->path().filename().string())) stems.insert(std::move(*stem));
    if (stems.size() >= kMaxIndexedPages) break;
  }
  return stems;
}

}  // namespace

RebuildCount rebuild_index(ArchiveIndex& index, Rebuild rebuild) {
  RebuildCount count;
  const std::set<std::string> present = stems_present(index.output_dir());
  // A copy, so no read of the table is open while the pages are written.
  const std::vector<std::string> held = index.stems();
  // An empty set makes the loop below read every page again; otherwise a page already held is
  // skipped without a look at whether its files changed.
  const std::set<std::string> known = rebuild == Rebuild::every_page
                                          ? std::set<std::string>()
                                          : std::set<std::string>(held.begin(), held.end());
  for (const std::string& stem : present) {
    if (known.contains(stem)) continue;
    // A page that cannot be read is passed over, and what the index held under its stem stays.
    if (const auto page = read_saved_page(index.output_dir(), stem)) {
      index.put(*page);
      ++count.pages;
    }
  }
  std::vector<std::string> gone;
  for (const std::string& stem : held)
    if (!present.contains(stem)) gone.push_back(stem);
  if (!gone.empty()) {
    // One commit serves all the removals. It is done before the VACUUM below, which SQLite refuses
    // inside a transaction.
    IndexTransaction transaction(index.db());
    for (const std::string& stem : gone) index.remove(stem);
    transaction.commit();
  }
  count.removed = gone.size();
  // Every page put in again leaves the words it replaced behind in the full-text segments
  // until they merge: `index` merges them all and gives the freed pages back to the disk.
  if (rebuild == Rebuild::every_page)
    execute_sql(index.db(), "INSERT INTO page_words(page_words) VALUES ('optimize'); VACUUM");
  return count;
}

void index_saved_page(const fs::path& output_dir, const std::string& stem,
                      const IndexNotice& notice) {
  try {
    ArchiveIndex index(output_dir, notice);
    if (const auto page = read_saved_page(output_dir, stem)) {
      index.put(*page);
    } else {
      // With nothing readable under the stem, its old text must not be found any more; for a stem
      // the index does not hold, the DELETE matches no row.
      index.remove(stem);
    }
  } catch (const std::exception& error) {
    if (notice) notice("索引未能更新（“" + stem + "”）：" + error.what());
  }
}

}  // namespace varrowen
