/*
 * Makes break_words usable by SQLite's full-text engine. Registration gets the FTS5 interface of a
 * connection and gives it three C callbacks; FTS5 then calls `tokenize` for pages and queries
 * alike, and gets each word back with its byte range in the text.
 */
#include "archive/fts_tokenizer.h"

#include "archive/sqlite_handles.h"
#include "archive/word_breaking.h"

namespace varrowen {

namespace {

// FTS5 asks for a tokenizer object; this one has no state, so any non-null pointer will do.
int create_tokenizer(void*, const char**, int, Fts5Tokenizer** out) {
  static char instance;
  *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
  return SQLITE_OK;
}

void delete_tokenizer(Fts5Tokenizer*) {}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

int tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int length,
             TokenCallback token) {
  if (text == nullptr || length <= 0) return SQLITE_OK;
  // Calls without the query flag, those for snippets among them, break text the way it was broken
  // when indexed.
  const Breaking breaking = (flags & FTS5_TOKENIZE_QUERY) != 0 ? Breaking::query : Breaking::page;
  int result = SQLITE_OK;
  // FTS5 is C code, so no exception may pass through it; each becomes a result code.
  try {
    break_words(std::string_view(text, static_cast<std::size_t>(length)), breaking,
                [&](const BrokenWord& word) {
                  result = token(context, 0, word.word.data(), static_cast<int>(word.word.size()),
                                 static_cast<int>(word.start), static_cast<int>(word.end));
                  // An error from FTS5 ends the breaking and is returned as it came.
                  return result == SQLITE_OK;
                });
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (...) {
    return SQLITE_ERROR;
  }
  return result;
}

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* raw = nullptr;
  check_sqlite(db, sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &raw, nullptr));
  const SqliteStatementHandle statement(raw);
  // FTS5 writes its interface through this pointer when the statement steps, provided the type
  // name matches exactly. If it does not, `api` stays null and the check below throws.
  sqlite3_bind_pointer(raw, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(raw);
  if (api == nullptr || api->iVersion < 2) throw IndexError(SQLITE_ERROR, "index: no FTS5");
  return api;
}

}  // namespace

void register_archive_tokenizer(sqlite3* db) {
  static fts5_tokenizer tokenizer = {create_tokenizer, delete_tokenizer, tokenize};
  fts5_api* api = fts5_of(db);
  check_sqlite(db, api->xCreateTokenizer(api, kArchiveTokenizerName, nullptr, &tokenizer, nullptr));
}

}  // namespace varrowen
