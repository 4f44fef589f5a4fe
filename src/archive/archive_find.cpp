/*
 * Opens the index of an output folder, brings it up to date and answers from it, with a new index
 * object for each call. Searches and the newest-first listing go through with_index; the plain
 * rebuild takes the same steps but returns the rebuild's own count.
 */
#include "archive/archive_find.h"

#include <functional>

namespace varrowen {

namespace {

// Runs `ask` on the index of `output_dir`, whole, once again on a new one if it was damaged.
template <typename Answer>
Answer with_index(const std::filesystem::path& output_dir, const IndexNotice& notice,
                  const std::function<Answer(ArchiveIndex&)>& ask) {
  // Opened outside the try, so an IndexError thrown here reaches the caller without a second
  // attempt.
  ArchiveIndex index(output_dir, notice);
  try {
    rebuild_index(index, Rebuild::pages_unknown);
    return ask(index);
  } catch (const IndexError& error) {
    // Damage alone falls through to the second attempt, which has no handler: another failure
    // there goes to the caller.
    if (!error.damaged()) throw;
  }
  index.start_again(notice);
  rebuild_index(index, Rebuild::pages_unknown);
  return ask(index);
}

}  // namespace

std::vector<ArchiveHit> find_in_archive(const std::filesystem::path& output_dir,
                                        const ArchiveQuery& query, std::size_t limit,
                                        const IndexNotice& notice) {
  // The answer type is spelled out because it cannot be deduced from a lambda.
  return with_index<std::vector<ArchiveHit>>(
      output_dir, notice, [&](ArchiveIndex& index) { return find_pages(index, query, limit); });
}

RebuildCount rebuild_archive_index(const std::filesystem::path& output_dir,
                                   const IndexNotice& notice) {
  ArchiveIndex index(output_dir, notice);
  try {
    return rebuild_index(index);
  } catch (const IndexError& error) {
    if (!error.damaged()) throw;
  }
  index.start_again(notice);
  return rebuild_index(index);
}

std::vector<IndexedPage> archive_pages_newest_first(const std::filesystem::path& output_dir,
                                                    const IndexNotice& notice) {
  return with_index<std::vector<IndexedPage>>(
      output_dir, notice, [](ArchiveIndex& index) { return indexed_pages_newest_first(index); });
}

}  // namespace varrowen
