#include "archive/word_breaking.h"

#include <vector>

#include "text/utf8.h"

namespace varrowen {

namespace {

// Half-width katakana U+FF66-U+FF9F as NFKC gives them (the full-width letters, the sound
// marks as their combining forms).
constexpr char32_t kHalfWidthKatakana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2,
    0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9,
    0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6,
    0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x3099, 0x309A};

char32_t folded(char32_t c) {
  if (c >= 0xFF66 && c <= 0xFF9F) return kHalfWidthKatakana[c - 0xFF66];
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII
  if (c == 0x3000) c = U' ';                    // the ideographic space
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 capitals
  return c;
}

bool is_ideograph(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) ||  // hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||  // katakana extensions
         (c >= 0x3400 && c <= 0x4DBF) ||  // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||  // hangul syllables
         (c >= 0x1100 && c <= 0x11FF) ||  // hangul jamo
         (c >= 0x3130 && c <= 0x318F) ||  // hangul compatibility jamo
         (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
         (c >= 0x20000 && c <= 0x3FFFF);  // the supplementary ideographic planes
}

// Letters and digits of scripts written with spaces between words. Outside ASCII, what is
// not a known block of punctuation or symbols counts as a letter: a wrong guess only joins or
// splits a word, the same way in a page and in a query.
bool is_word_character(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_';
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;  // Latin-1 punctuation and signs
  if (c >= 0x2000 && c <= 0x2BFF) return false;          // punctuation, arrows, maths, boxes
  if (c >= 0x2E00 && c <= 0x303F) return false;          // more punctuation, CJK symbols
  if (c >= 0xFE00 && c <= 0xFE6F) return false;          // variation selectors, small forms
  if (c >= 0xFF00 && c <= 0xFFEF) return false;          // the rest of the width forms
  if (c >= 0xFFF0 && c <= 0xFFFF) return false;          // specials, U+FFFD
  if (c >= 0x1F000 && c <= 0x1FFFF) return false;        // emoji and pictographs
  return !is_ideograph(c);
}

struct Character {
  char32_t c;  // folded; U+FFFD for bytes that are not UTF-8
  std::size_t start;
  std::size_t end;
};

Character character_at(std::string_view text, std::size_t pos) {
  const Utf8Step step = decode_utf8_step(text, pos);
  return {step.valid ? folded(step.code_point) : char32_t{0xFFFD}, pos, pos + step.length};
}

}  // namespace

void break_words(std::string_view text, Breaking breaking,
                 const std::function<bool(const BrokenWord&)>& take) {
  std::size_t pos = 0;
  std::vector<Character> run;  // the ideographs of one run
  while (pos < text.size()) {
    Character ch = character_at(text, pos);
    if (is_word_character(ch.c)) {
      BrokenWord word{{}, ch.start, ch.end};
      while (is_word_character(ch.c)) {
        append_utf8(word.word, ch.c);
        word.end = ch.end;
        if (ch.end >= text.size()) break;
        ch = character_at(text, ch.end);
      }
      // "c++" and "c#": the signs that end a word, when no word follows them at once.
      std::size_t signs = word.end;
      std::string tail;
      while (signs < text.size()) {
        const Character sign = character_at(text, signs);
        if (sign.c != U'+' && sign.c != U'#') break;
        append_utf8(tail, sign.c);
        signs = sign.end;
      }
      if (!tail.empty() &&
          (signs >= text.size() || !is_word_character(character_at(text, signs).c))) {
        word.word += tail;
        word.end = signs;
      }
      if (!take(word)) return;
      pos = word.end;
      continue;
    }
    if (is_ideograph(ch.c)) {
      run.clear();
      while (true) {
        run.push_back(ch);
        if (ch.end >= text.size()) break;
        ch = character_at(text, ch.end);
        if (!is_ideograph(ch.c)) break;
      }
      for (std::size_t i = 0; i < run.size(); ++i) {
        const bool last = i + 1 == run.size();
        if (last && breaking == Breaking::query && run.size() > 1) break;
        BrokenWord word{{}, run[i].start, run[i].end};
        append_utf8(word.word, run[i].c);
        if (!last) {
          append_utf8(word.word, run[i + 1].c);
          word.end = run[i + 1].end;
        }
        if (!take(word)) return;
      }
      pos = run.back().end;
      continue;
    }
    pos = ch.end;
  }
}

bool is_single_ideograph(std::string_view word) {
  if (word.empty()) return false;
  const Utf8Step step = decode_utf8_step(word, 0);
  return step.valid && step.length == word.size() && is_ideograph(step.code_point);
}

std::string folded_text(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Character ch = character_at(text, pos);
    append_utf8(out, ch.c);
    pos = ch.end;
  }
  return out;
}

}  // namespace varrowen
