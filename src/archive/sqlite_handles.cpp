/*
 * Wraps SQLite's C calls so that failures surface as IndexError instead of result codes. A
 * statement is prepared in the constructor, bound, then stepped, and its columns are read while a
 * row is current. The raw connection is only borrowed, so it must stay open while statements use
 * it.
 */
#include "archive/sqlite_handles.h"

namespace varrowen {

void check_sqlite(sqlite3* db, int result, int fine, int also_fine) {
  if (result == fine || result == also_fine) return;
  // sqlite3_errmsg describes the connection's latest call, so the check has to follow the failing
  // call directly. Without a connection, only the code's general text is available.
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
  throw IndexError(result, std::string("index: ") + message);
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  check_sqlite(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr));
  statement_.reset(raw);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end before the
  // statement is stepped.
  check_sqlite(db_, sqlite3_bind_text(statement_.get(), index, text.data(),
                                      static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

SqliteStatement& SqliteStatement::bind_blob(int index, std::string_view bytes) {
  check_sqlite(db_, sqlite3_bind_blob(statement_.get(), index, bytes.data(),
                                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t number) {
  check_sqlite(db_, sqlite3_bind_int64(statement_.get(), index, number));
  return *this;
}

bool SqliteStatement::step() {
  const int result = sqlite3_step(statement_.get());
  check_sqlite(db_, result, SQLITE_ROW, SQLITE_DONE);
  return result == SQLITE_ROW;
}

void SqliteStatement::run() {
  while (step()) {
  }
}

std::string SqliteStatement::text(int column) const {
  // The text is fetched before its byte count, since fetching may convert the value and change its
  // length. SQL NULL comes back as an empty string.
  const auto* bytes = sqlite3_column_text(statement_.get(), column);
  if (bytes == nullptr) return {};
  return {reinterpret_cast<const char*>(bytes),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column))};
}

std::int64_t SqliteStatement::number(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

void execute_sql(sqlite3* db, const char* sql) {
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  // The message is copied before sqlite3_free releases SQLite's buffer, as the throw still needs
  // it.
  const std::string message = error != nullptr ? error : sqlite3_errstr(result);
  sqlite3_free(error);
  throw IndexError(result, "index: " + message);
}

}  // namespace varrowen
