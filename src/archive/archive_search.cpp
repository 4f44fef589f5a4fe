/*
 * Answers queries from the index and lets through just the pages that still have a file in the
 * output folder. With required phrases the full-text table leads and ranks the hits; without them
 * the pages are listed newest first, narrowed by the filters. The SQL is put together with
 * numbered parameters, so filters_sql and bind_filters must go through the filters in the same
 * order. A search also takes the pages it found without files out of the index, while the full
 * listing merely leaves them out.
 */
#include "archive/archive_search.h"

#include <system_error>

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// The columns every listing reads, in this order.
constexpr std::string_view kPageColumns = "p.stem, p.title, p.site, p.url, p.saved, p.files";

// The files of the row's list that are there.
std::vector<fs::path> present_files(const fs::path& output_dir, const std::string& listed) {
  std::vector<fs::path> files;
  std::size_t at = 0;
  // For "a.pdf\na.md", 10 bytes long, the first name ends at 5 and the second starts at 6; its end
  // is npos cut down to 10, and 11 then stops the loop. An empty list gives one empty name, which
  // is skipped.
  while (at <= listed.size()) {
    const std::size_t end = std::min(listed.find('\n', at), listed.size());
    const std::string name = listed.substr(at, end - at);
    std::error_code error;
    if (!name.empty() && fs::is_regular_file(output_dir / name, error))
      files.push_back(output_dir / name);
    at = end + 1;
  }
  return files;
}

// The numbers follow kPageColumns: 0 is the stem and 5 the file list, which the callers read
// themselves, and 6 is the snippet of a search.
IndexedPage page_of(const SqliteStatement& row, std::vector<fs::path> files) {
  return {row.text(1), row.text(2), row.text(3), row.text(4), std::move(files)};
}

// A snippet as one line: its line breaks and tabs are spaces.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

// Takes out of the index the pages whose files are gone, in one go; a busy or read-only
// index keeps them until a later find.
void forget(ArchiveIndex& index, const std::vector<std::string>& stems) {
  // A search that found nothing missing never asks for the write lock.
  if (stems.empty()) return;
  try {
    IndexTransaction transaction(index.db());
    for (const std::string& stem : stems) index.remove(stem);
    transaction.commit();
  } catch (const IndexError& error) {
    // The hits are already in hand, so a failed clean-up does not spoil the search; damage is
    // still passed on, for the caller to act upon.
    if (error.damaged()) throw;
  }
}

// Each condition starts with AND, so the statement before it must already have a WHERE.
// `parameter` is left at the next free number.
std::string filters_sql(const ArchiveQuery& query, int& parameter) {
  std::string sql;
  if (!query.sites.empty()) {
    sql += " AND (";
    for (std::size_t i = 0; i < query.sites.size(); ++i) {
      // One number serves every use of the host in its condition. For csdn.net the last 9
      // characters are compared with ".csdn.net": blog.csdn.net matches, mycsdn.net ends in
      // "ycsdn.net" and does not.
      const std::string p = "?" + std::to_string(parameter++);
      sql += (i == 0 ? "" : " OR ") +
             ("p.site = " + p + " OR (length(p.site) > length(" + p +
              ") AND substr(p.site, -length(" + p + ") - 1) = '.' || " + p + ")");
    }
    sql += ")";
  }
  // Dates written YYYY-MM-DD sort as text in calendar order. The day is the one written in the
  // timestamp, in its own offset.
  if (!query.after.empty()) sql += " AND substr(p.saved, 1, 10) >= ?" + std::to_string(parameter++);
  if (!query.before.empty()) sql += " AND substr(p.saved, 1, 10) < ?" + std::to_string(parameter++);
  return sql;
}

void bind_filters(SqliteStatement& statement, const ArchiveQuery& query, int parameter) {
  for (const std::string& site : query.sites) statement.bind(parameter++, site);
  if (!query.after.empty()) statement.bind(parameter++, query.after);
  if (!query.before.empty()) statement.bind(parameter++, query.before);
}

}  // namespace

std::vector<ArchiveHit> find_pages(ArchiveIndex& index, const ArchiveQuery& query,
                                   std::size_t limit) {
  const std::string required = query.match_expression();
  const std::string excluded = query.excluded_expression();
  std::string sql;
  int parameter = 1;
  std::string match;
  if (!required.empty()) {
    // NOT binds tighter than AND and OR in FTS5, so without the brackets a second excluded phrase
    // would bring pages in. It also needs a left side, which is why a query without required
    // phrases uses NOT IN below.
    match = excluded.empty() ? required : "(" + required + ") NOT (" + excluded + ")";
    // Column -1 lets FTS5 choose the column to cut from, 24 tokens at most. char(1) and char(2)
    // must stay equal to kMatchStart and kMatchEnd.
    sql = "SELECT " + std::string(kPageColumns) +
          ", snippet(page_words, -1, char(1), char(2), '…', 24) FROM page_words "
          "JOIN pages p ON p.id = page_words.rowid WHERE page_words MATCH ?1";
    ++parameter;
  } else {
    sql = "SELECT " + std::string(kPageColumns) +
          ", substr(page_text(p.body), 1, 160) FROM pages p WHERE 1";
    if (!excluded.empty()) {
      sql += " AND p.id NOT IN (SELECT rowid FROM page_words WHERE page_words MATCH ?1)";
      match = excluded;
      ++parameter;
    }
  }
  // ?1 is the match expression when there is one, and the filters start at ?2; otherwise they
  // start at ?1.
  const int first_filter = parameter;
  sql += filters_sql(query, parameter);
  // bm25 in FTS5 gives better matches smaller numbers, so ascending order puts the best first.
  sql += required.empty() ? " ORDER BY p.saved_at DESC" : " ORDER BY page_words.rank";
  SqliteStatement statement(index.db(), sql);
  if (!match.empty()) statement.bind(1, match);
  bind_filters(statement, query, first_filter);

  std::vector<ArchiveHit> found;
  std::vector<std::string> gone;
  // The limit is counted here and not in the SQL, so that pages without files do not use up
  // places.
  while (found.size() < limit && statement.step()) {
    std::vector<fs::path> files = present_files(index.output_dir(), statement.text(5));
    if (files.empty()) {
      gone.push_back(statement.text(0));
      continue;
    }
    found.push_back({page_of(statement, std::move(files)), one_line(statement.text(6))});
  }
  forget(index, gone);
  return found;
}

std::vector<IndexedPage> indexed_pages_newest_first(ArchiveIndex& index) {
  SqliteStatement statement(
      index.db(), "SELECT " + std::string(kPageColumns) + " FROM pages p ORDER BY p.saved_at DESC");
  std::vector<IndexedPage> pages;
  while (statement.step()) {
    std::vector<fs::path> files = present_files(index.output_dir(), statement.text(5));
    if (!files.empty()) pages.push_back(page_of(statement, std::move(files)));
  }
  return pages;
}

}  // namespace varrowen
