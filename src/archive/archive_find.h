#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "archive/archive_index.h"
#include "archive/archive_query.h"
#include "archive/archive_rebuild.h"
#include "archive/archive_search.h"

namespace varrowen {

// What `find`, `index` and the archive's page ask of the index of `output_dir`. Each opens it
// and first brings it up to the folder (the pages whose files appeared are read in, those
// whose files are gone taken out: rebuild_index); an index found damaged on the way is set aside,
// said through `notice`, built again and asked again, once. Throw IndexError when the index cannot
// be had at all (a folder that cannot be written, a disk that fails).
std::vector<ArchiveHit> find_in_archive(const std::filesystem::path& output_dir,
                                        const ArchiveQuery& query, std::size_t limit,
                                        const IndexNotice& notice);
RebuildCount rebuild_archive_index(const std::filesystem::path& output_dir,
                                   const IndexNotice& notice);
std::vector<IndexedPage> archive_pages_newest_first(const std::filesystem::path& output_dir,
                                                    const IndexNotice& notice);

}  // namespace varrowen
