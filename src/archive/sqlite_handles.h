#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varrowen {

struct SqliteCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using SqliteDatabase = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatementHandle = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// An error of the index file, with SQLite's result code: the code tells a damaged file
// (SQLITE_CORRUPT, SQLITE_NOTADB) from one held by another run (SQLITE_BUSY).
class IndexError : public std::runtime_error {
 public:
  IndexError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  bool damaged() const {
    const int primary = code_ & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
  }

 private:
  int code_;
};

// Throws IndexError for a result that is not one of the two given as fine.
void check_sqlite(sqlite3* db, int result, int fine = SQLITE_OK, int also_fine = SQLITE_OK);

// One prepared statement, its parameters bound by position (from 1) as text or numbers: the
// query's words never become SQL.
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, std::int64_t number);
  SqliteStatement& bind_blob(int index, std::string_view bytes);
  // Steps once: true while there is a row.
  bool step();
  // Steps to the end.
  void run();
  std::string text(int column) const;
  std::int64_t number(int column) const;

 private:
  sqlite3* db_;
  SqliteStatementHandle statement_;
};

// Runs `sql`, statements without parameters.
void execute_sql(sqlite3* db, const char* sql);

}  // namespace varrowen
