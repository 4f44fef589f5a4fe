/*
 * Keeps the saved pages in one SQLite file, a row per stem, with triggers that carry each change
 * on to a full-text table. Opening takes a file with the current layout number as it is, builds
 * the schema in an empty one, and has a damaged one moved aside before trying once more. Writing
 * then goes through `put`, which runs a transaction of its own, and `remove`, which does not and
 * so can be grouped by a caller in an IndexTransaction on `db()`. The connection is shared by all
 * of this, and replacing it makes a pointer taken from `db()` earlier invalid.
 */
#include "archive/archive_index.h"

#include <ctime>
#include <system_error>

#include "archive/fts_tokenizer.h"
#include "archive/stored_text.h"
#include "core/program_files.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// The layout of the file; another number is an index to make again.
constexpr int kLayoutVersion = 1;

// The pages hold each text once, compressed (stored_text): the full-text table reads its
// content from them through a view (for the snippets and for taking a page out), and the
// triggers keep the two in step.
constexpr const char* kSchema = R"sql(
CREATE TABLE pages(
  id INTEGER PRIMARY KEY,
  stem TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  body BLOB NOT NULL,
  site TEXT NOT NULL,
  url TEXT NOT NULL,
  saved TEXT NOT NULL,
  saved_at INTEGER NOT NULL,
  files TEXT NOT NULL);
CREATE INDEX pages_by_time ON pages(saved_at);
CREATE VIEW page_content AS SELECT id, title, page_text(body) AS body, site, url FROM pages;
CREATE VIRTUAL TABLE page_words USING fts5(
  title, body, site, url, content='page_content', content_rowid='id',
  tokenize='varrowen_words');
-- Ranked inside the full-text table, so that a query's other columns (the snippet) are only
-- made for the rows read: a word in the title counts most.
INSERT INTO page_words(page_words, rank) VALUES ('rank', 'bm25(10.0, 1.0, 2.0, 1.0)');
CREATE TRIGGER pages_added AFTER INSERT ON pages BEGIN
  INSERT INTO page_words(rowid, title, body, site, url)
  VALUES (new.id, new.title, page_text(new.body), new.site, new.url);
END;
CREATE TRIGGER pages_removed AFTER DELETE ON pages BEGIN
  INSERT INTO page_words(page_words, rowid, title, body, site, url)
  VALUES ('delete', old.id, old.title, page_text(old.body), old.site, old.url);
END;
CREATE TRIGGER pages_changed AFTER UPDATE ON pages BEGIN
  INSERT INTO page_words(page_words, rowid, title, body, site, url)
  VALUES ('delete', old.id, old.title, page_text(old.body), old.site, old.url);
  INSERT INTO page_words(rowid, title, body, site, url)
  VALUES (new.id, new.title, page_text(new.body), new.site, new.url);
END;
)sql";

// A database that never had the number set answers 0, so 0 can mean a new file or one of another
// program; has_tables tells the two apart.
int layout_version(sqlite3* db) {
  SqliteStatement statement(db, "PRAGMA user_version");
  return statement.step() ? static_cast<int>(statement.number(0)) : 0;
}

bool has_tables(sqlite3* db) {
  SqliteStatement statement(db, "SELECT count(*) FROM sqlite_master");
  return statement.step() && statement.number(0) > 0;
}

std::string joined_files(const std::vector<std::string>& files) {
  std::string out;
  for (const std::string& file : files) out += (out.empty() ? "" : "\n") + file;
  return out;
}

}  // namespace

IndexTransaction::IndexTransaction(sqlite3* db) : db_(db) {
  // IMMEDIATE takes the write lock here, so the wait for another writer happens before anything is
  // read or changed. With a plain BEGIN the first write inside could fail because another run
  // wrote after the read.
  execute_sql(db_, "BEGIN IMMEDIATE");
}

IndexTransaction::~IndexTransaction() {
  // The result is dropped: this may run while an exception is on its way, and SQLite may have
  // rolled back by itself already.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void IndexTransaction::commit() {
  execute_sql(db_, "COMMIT");
  // Cleared after COMMIT has gone through; if that throws, the destructor still rolls back.
  open_ = false;
}

std::int64_t timestamp_seconds(const std::string& timestamp) {
  std::tm parts{};
  int offset_hours = 0;
  int offset_minutes = 0;
  char sign = '+';
  // All nine fields must be read, so a time ending in "Z" stops at seven and gives 0.
  if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &parts.tm_year,
                  &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec,
                  &sign, &offset_hours, &offset_minutes) != 9)
    return 0;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::int64_t offset = (offset_hours * 60 + offset_minutes) * 60;
  // timegm reads the clock time as if it were UTC, and the offset is then taken off:
  // 12:05:09+08:00 less 28800 seconds is 04:05:09 UTC. With a minus sign the offset is added.
  return static_cast<std::int64_t>(timegm(&parts)) - (sign == '-' ? -offset : offset);
}

ArchiveIndex::ArchiveIndex(const fs::path& output_dir, const IndexNotice& notice)
    : output_dir_(output_dir), file_(output_dir / std::string(kIndexFileName)) {
  try {
    open_file();
  } catch (const IndexError& error) {
    // Other errors, such as a busy index, go to the caller: the file may be sound and in use by
    // another run, and must stay where it is.
    if (!error.damaged()) throw;
    set_aside(notice);
  }
}

void ArchiveIndex::open_file() {
  db_.reset();
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      file_.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE,
      nullptr);
  // Owned before the check, since SQLite can hand back a handle even when opening fails, and that
  // one has to be closed too.
  db_.reset(raw);
  check_sqlite(db_.get(), opened);
  sqlite3_busy_timeout(db_.get(), kIndexBusyMilliseconds);
  // Tokenizers and functions belong to the connection and not to the file. The schema, its view
  // and its triggers name both, so each connection needs them before it touches the tables.
  register_archive_tokenizer(db_.get());
  register_page_text_function(db_.get());
  // With the write-ahead log, NORMAL does not sync at every commit: a power cut may lose the
  // latest pages but leaves the database consistent. A file that is no database is first noticed
  // about here, as opening alone does not read it.
  execute_sql(db_.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
  const int version = layout_version(db_.get());
  if (version == kLayoutVersion) return;
  if (version != 0 || has_tables(db_.get()))
    throw IndexError(SQLITE_CORRUPT, "index: not an index of this program");
  // The second look at the version happens under the write lock, so two runs that meet in a new
  // folder cannot both run the schema. The early return lets the destructor roll back a
  // transaction that wrote nothing.
  IndexTransaction transaction(db_.get());
  // Another run may have made it since the version was read.
  if (layout_version(db_.get()) == kLayoutVersion) return;
  execute_sql(db_.get(), kSchema);
  execute_sql(db_.get(), ("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
  transaction.commit();
}

void ArchiveIndex::set_aside(const IndexNotice& notice) {
  // The connection must be closed before its files are moved from under it.
  db_.reset();
  const fs::path aside = fs::path(file_.string() + ".damaged");
  std::error_code error;
  // The rename takes the place of an earlier ".damaged" file, so one such file is kept at most. If
  // it fails the file is deleted, to free the name for a new index.
  fs::rename(file_, aside, error);
  if (error) fs::remove(file_, error);
  // The log and its shared memory belong to the file set aside.
  for (const char* suffix : {"-wal", "-shm"}) {
    // SQLite finds a log by the database's name, so one left here would be taken for the new
    // index's.
    fs::rename(file_.string() + suffix, aside.string() + suffix, error);
    if (error) fs::remove(file_.string() + suffix, error);
  }
  if (notice) {
    notice("索引文件“" + file_.filename().string() + "”已损坏，已移到“" +
           aside.filename().string() + "”，重新建立索引。");
  }
  open_file();
}

void ArchiveIndex::start_again(const IndexNotice& notice) {
  set_aside(notice);
}

void ArchiveIndex::put(const SavedPageRecord& page) {
  // SQLite does not nest BEGIN, so `put` must not be called while an IndexTransaction is open on
  // this connection.
  IndexTransaction transaction(db_.get());
  // The upsert keeps the row's id and fires pages_changed, which takes the old words out before
  // adding the new. INSERT OR REPLACE would by default delete the old row without firing
  // pages_removed, leaving its words behind.
  SqliteStatement(db_.get(),
                  "INSERT INTO pages(stem, title, body, site, url, saved, saved_at, files) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(stem) DO UPDATE SET "
                  "title = excluded.title, body = excluded.body, site = excluded.site, "
                  "url = excluded.url, saved = excluded.saved, saved_at = excluded.saved_at, "
                  "files = excluded.files")
      .bind(1, page.stem)
      .bind(2, page.title)
      .bind_blob(3, stored_text(page.text))
      .bind(4, page.site)
      .bind(5, page.url)
      .bind(6, page.saved)
      .bind(7, timestamp_seconds(page.saved))
      .bind(8, joined_files(page.files))
      .run();
  transaction.commit();
}

void ArchiveIndex::remove(const std::string& stem) {
  SqliteStatement(db_.get(), "DELETE FROM pages WHERE stem = ?1").bind(1, stem).run();
}

std::vector<std::string> ArchiveIndex::stems() {
  std::vector<std::string> stems;
  SqliteStatement statement(db_.get(), "SELECT stem FROM pages");
  while (statement.step()) stems.push_back(statement.text(0));
  return stems;
}

}  // namespace varrowen
