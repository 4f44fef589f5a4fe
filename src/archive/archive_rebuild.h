#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "archive/archive_index.h"

namespace varrowen {

// At most this many pages are read from one folder: a folder the user filled with other
// things must not hold the index up without end.
inline constexpr std::size_t kMaxIndexedPages = 200000;

struct RebuildCount {
  std::size_t pages = 0;    // pages read into the index
  std::size_t removed = 0;  // pages the index held whose files are gone
};

enum class Rebuild {
  every_page,     // `index`: every page read again from its files
  pages_unknown,  // `find`: only the pages the index does not hold yet
};

// Makes the index hold exactly the pages whose files are in its output folder, each read from
// its files (saved before the index existed, by an earlier version or by any engine, or saved
// by a run that was killed before its page was in), a transaction per page, so that the pages
// it held stay found meanwhile. Pages whose files are all gone are taken out.
RebuildCount rebuild_index(ArchiveIndex& index, Rebuild rebuild = Rebuild::every_page);

// Puts the page `stem` of `output_dir` in its index as its files are now, as each page is
// saved (an index this makes learns the folder's earlier pages at the next find). Never throws:
// what went wrong is said through `notice`, and the page stays saved.
void index_saved_page(const std::filesystem::path& output_dir, const std::string& stem,
                      const IndexNotice& notice);

}  // namespace varrowen
