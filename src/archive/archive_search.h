#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/archive_query.h"

namespace varrowen {

// Where a snippet's matched words start and end.
inline constexpr char kMatchStart = '\x01';
inline constexpr char kMatchEnd = '\x02';

// A page the index holds, with the files of it that are still there.
struct IndexedPage {
  std::string title;
  std::string site;
  std::string url;
  std::string saved;                         // "2026-12-16T12:05:09+08:00"
  std::vector<std::filesystem::path> files;  // in the output folder, PDF, Markdown, HTML
};

struct ArchiveHit {
  IndexedPage page;
  std::string snippet;  // one line of its text, the matches between kMatchStart and kMatchEnd
};

// The pages that match `query`, best first (bm25; the title counts most), at most `limit`.
// A page none of whose files is there any more is left out and taken out of the index.
std::vector<ArchiveHit> find_pages(ArchiveIndex& index, const ArchiveQuery& query,
                                   std::size_t limit);

// Every page the index holds whose files are there, newest first: for the archive's page.
std::vector<IndexedPage> indexed_pages_newest_first(ArchiveIndex& index);

}  // namespace varrowen
