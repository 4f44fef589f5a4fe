#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varrowen {

// A query of `find`, read from what the user typed, which is always text: every word reaches
// the engine as a quoted phrase of the words word_breaking gives, never as the engine's own
// syntax.
//   word        every word is required (Chinese of any length matches inside runs of text)
//   "a phrase"  the words next to each other, in this order (an unclosed quote runs to the end)
//   -word       pages without it (-"a phrase" too)
//   site:host   pages saved from host or a host under it (site:csdn.net takes blog.csdn.net)
//   title:word  the word in the title (title:"a phrase" too)
//   after:YYYY-MM-DD   saved that day or later;  before:YYYY-MM-DD   saved before that day
struct ArchiveQuery {
  std::vector<std::string> required;  // FTS5 phrases, each quoted, maybe with a column
  std::vector<std::string> excluded;
  std::vector<std::string> sites;  // lower case
  std::string after;               // "YYYY-MM-DD" or empty
  std::string before;
  // The FTS5 expression of the required phrases and of those left out ("" when none).
  std::string match_expression() const;
  std::string excluded_expression() const;
};

// Past this many words a query is refused: a pasted page is not a query.
inline constexpr std::size_t kMaxQueryWords = 1000;

// The query, or why it is not one (a line in Chinese): nothing to look for, a date that is not
// one, too many words.
std::variant<ArchiveQuery, std::string> parse_archive_query(std::string_view typed);

}  // namespace varrowen
