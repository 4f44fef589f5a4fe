#pragma once

#include <sqlite3.h>

namespace varrowen {

// The name the index's full-text table gives its tokenizer.
inline constexpr const char* kArchiveTokenizerName = "varrowen_words";

// Makes the archive's word breaking (archive/word_breaking.h) the tokenizer of that name on
// `db`, for the pages it indexes, the queries it runs and the snippets it cuts. Throws
// IndexError when the SQLite build has no FTS5.
void register_archive_tokenizer(sqlite3* db);

}  // namespace varrowen
