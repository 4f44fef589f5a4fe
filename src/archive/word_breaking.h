#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace varrowen {

// How the archive's text is cut into the words the search engine indexes and looks up, the
// same for a saved page and for a query:
// - full-width forms are their half-width ones (U+FF01-U+FF5E, U+3000), so that "Ｃ＋＋" is
//   "C++", and half-width katakana the full-width ones, as NFKC folds them; Latin letters are
//   lower case (ASCII and Latin-1);
// - a run of letters and digits is one word, with the "+" and "#" that end it ("c++", "c#");
// - a run of Chinese, Japanese kana or Korean hangul is cut into overlapping pairs of
//   characters, one word at each character ("鲁迅的" gives "鲁迅", "迅的" and, in a page, the
//   last character alone, "的"), so that a word of two or more characters found anywhere in
//   the run is a phrase of its pairs, and a word of one character is a prefix of the word at
//   its place;
// - everything else (punctuation, symbols, bytes that are not UTF-8) only separates words.
struct BrokenWord {
  std::string word;   // folded as above
  std::size_t start;  // where it is in the text, in bytes
  std::size_t end;
};

enum class Breaking {
  page,   // a page's text: the last character of a Chinese run is a word too
  query,  // a query's: a run of one character is the word, of more its pairs only
};

// Calls `take` for each word of `text` in order; stops when `take` returns false.
void break_words(std::string_view text, Breaking breaking,
                 const std::function<bool(const BrokenWord&)>& take);

// Whether `word` (as break_words gives it) is a single Chinese, Japanese or Korean character,
// which a query looks up as the start of a word.
bool is_single_ideograph(std::string_view word);

// `text` with full-width forms folded to half-width and Latin letters in lower case, as
// break_words folds its words: for what a query names beside words (a site, a date).
std::string folded_text(std::string_view text);

}  // namespace varrowen
