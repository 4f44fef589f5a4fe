#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace varrowen {

// A page's text as the index stores it: zlib-compressed behind its length (4 bytes, little
// endian), so that the index with its words stays within about twice the text it holds. The
// full-text table reads it back through the SQL function page_text(), which is only ever asked
// for the pages a query shows (their snippets) and for a page taken out.
std::string stored_text(std::string_view text);

// The SQL function page_text(stored) on `db`: the text again, or NULL for bytes that are not a
// stored text (a damaged index says so as it is read, never crashes).
void register_page_text_function(sqlite3* db);

}  // namespace varrowen
