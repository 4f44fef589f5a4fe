#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/saved_page.h"
#include "archive/sqlite_handles.h"

namespace varrowen {

// What the index says aloud (a damaged file set aside): one line each, for standard error.
using IndexNotice = std::function<void(const std::string&)>;

// How long a run waits for another run that is writing to the index (a page at a time, so
// never long): past this, what it wanted to write is given up and said.
inline constexpr int kIndexBusyMilliseconds = 10000;

// The index of the pages saved in an output folder, the file kIndexFileName there: SQLite in
// write-ahead-log mode, a transaction per page, so that a process killed at any moment leaves
// it whole and runs in the same folder each get their pages in, one after the other.
class ArchiveIndex {
 public:
  // Opens the index of `output_dir`, making it when there is none. A file that is not a
  // whole index of this program (damaged, another program's, an older layout) is set aside
  // under "<name>.damaged" and a new, empty one made, which `notice` is told about. Throws
  // IndexError when the folder cannot hold one.
  ArchiveIndex(const std::filesystem::path& output_dir, const IndexNotice& notice);

  // Puts `page` in, in place of what the index held under its stem; one transaction.
  void put(const SavedPageRecord& page);
  // Takes the page `stem` out.
  void remove(const std::string& stem);
  // The stems the index holds.
  std::vector<std::string> stems();

  // Sets the damaged file aside and starts a new, empty index (after a query met damage).
  void start_again(const IndexNotice& notice);

  sqlite3* db() const { return db_.get(); }
  const std::filesystem::path& output_dir() const { return output_dir_; }

 private:
  void open_file();
  void set_aside(const IndexNotice& notice);

  std::filesystem::path output_dir_;
  std::filesystem::path file_;
  SqliteDatabase db_;
};

// One transaction, rolled back unless committed.
class IndexTransaction {
 public:
  explicit IndexTransaction(sqlite3* db);
  ~IndexTransaction();
  IndexTransaction(const IndexTransaction&) = delete;
  IndexTransaction& operator=(const IndexTransaction&) = delete;
  void commit();

 private:
  sqlite3* db_;
  bool open_ = true;
};

// Seconds since the epoch of a timestamp "YYYY-MM-DDTHH:MM:SS+hh:mm" (0 when it is not one).
std::int64_t timestamp_seconds(const std::string& timestamp);

}  // namespace varrowen
