#include "archive/archive_query.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "archive/word_breaking.h"

namespace varrowen {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Typographic quotes count as quotes; they are kept whole in UTF-8 and so found as bytes.
constexpr std::string_view kOpeningQuotes[] = {"\"", "\xE2\x80\x9C", "\xE2\x80\x9D"};

std::size_t quote_length_at(std::string_view text, std::size_t at) {
  for (const std::string_view quote : kOpeningQuotes)
    if (text.substr(at).starts_with(quote)) return quote.size();
  return 0;
}

// A date "YYYY-MM-DD" that is a day of the calendar.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int year = 0;
  int month = 0;
  int day = 0;
  if (std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return false;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return false;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  const std::time_t t = timegm(&parts);
  std::tm back{};
  gmtime_r(&t, &back);
  return back.tm_year == year - 1900 && back.tm_mon == month - 1 && back.tm_mday == day;
}

// One part of the query as typed: a word or a phrase, maybe with a sign or a field.
struct Term {
  std::string text;
  bool excluded = false;
  std::string field;  // "", "title", "site", "after", "before"
};

// Reads `text` (already folded) into terms.
std::vector<Term> terms_of(std::string_view text) {
  std::vector<Term> terms;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_blank(text[at])) {
      ++at;
      continue;
    }
    Term term;
    if (text[at] == '-' && at + 1 < text.size() && !is_blank(text[at + 1])) {
      term.excluded = true;
      ++at;
    }
    for (const std::string_view field : {"title:", "site:", "after:", "before:"}) {
      if (text.substr(at).starts_with(field)) {
        term.field = field.substr(0, field.size() - 1);
        at += field.size();
        break;
      }
    }
    if (const std::size_t quote = quote_length_at(text, at); quote > 0) {
      at += quote;
      std::size_t end = text.size();
      std::size_t closing = 0;
      for (std::size_t i = at; i < text.size(); ++i) {
        if ((closing = quote_length_at(text, i)) > 0) {
          end = i;
          break;
        }
      }
      term.text = text.substr(at, end - at);
      at = end + closing;
    } else {
      const std::size_t start = at;
      while (at < text.size() && !is_blank(text[at])) ++at;
      term.text = text.substr(start, at - start);
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

// The words of `text` as one FTS5 phrase, "" when it has none. They are broken as a page's,
// so that a phrase that goes on past a run of Chinese holds the word a page has at that run's
// last character; that word is left out only at the phrase's end, where a page may go on with
// the run.
std::string phrase_of(std::string_view text, std::size_t& words) {
  std::vector<BrokenWord> broken;
  break_words(text, Breaking::page, [&](const BrokenWord& word) {
    broken.push_back(word);
    return ++words <= kMaxQueryWords;
  });
  if (words <= kMaxQueryWords && broken.size() > 1 && is_single_ideograph(broken.back().word) &&
      broken[broken.size() - 2].end == broken.back().end) {
    broken.pop_back();
    --words;
  }
  if (broken.empty()) return {};
  std::string joined;
  for (const BrokenWord& word : broken) joined += (joined.empty() ? "" : " ") + word.word;
  const std::string& last = broken.back().word;
  // Words hold no quote: the phrase is quoted as it is. A single ideograph is the start of the
  // pair at its place.
  return "\"" + joined + "\"" + (is_single_ideograph(last) ? " *" : "");
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(with)) + part;
  return out;
}

}  // namespace

std::string ArchiveQuery::match_expression() const {
  return joined(required, " AND ");
}

std::string ArchiveQuery::excluded_expression() const {
  return joined(excluded, " OR ");
}

std::variant<ArchiveQuery, std::string> parse_archive_query(std::string_view typed) {
  const std::string text = folded_text(typed);
  ArchiveQuery query;
  std::size_t words = 0;
  for (const Term& term : terms_of(text)) {
    if (term.field == "after" || term.field == "before") {
      if (!is_date(term.text)) return term.field + ": 需要日期，格式为 YYYY-MM-DD（如 2026-03-15）";
      (term.field == "after" ? query.after : query.before) = term.text;
      continue;
    }
    if (term.field == "site") {
      std::string host = term.text;
      while (host.starts_with('.')) host.erase(0, 1);
      while (host.ends_with('.') || host.ends_with('/')) host.pop_back();
      if (host.empty()) return "site: 需要网站名（如 site:blog.csdn.net）";
      query.sites.push_back(host);
      continue;
    }
    std::string phrase = phrase_of(term.text, words);
    if (words > kMaxQueryWords) return "查询太长：最多 " + std::to_string(kMaxQueryWords) + " 个词";
    if (phrase.empty()) continue;
    if (term.field == "title") phrase = "title : " + phrase;
    (term.excluded ? query.excluded : query.required).push_back(std::move(phrase));
  }
  if (query.required.empty() && query.sites.empty() && query.after.empty() && query.before.empty())
    return "没有要查找的词";
  return query;
}

}  // namespace varrowen
