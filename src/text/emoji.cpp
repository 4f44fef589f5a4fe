/*
 * Replaces the emoji sequences of a UTF-8 text with their names from a table and copies all other
 * bytes unchanged. An index built on first use knows which characters can start or continue a
 * sequence and how long the longest one is. The scan uses it to gather a candidate run, then looks
 * up ever shorter prefixes of that run.
 */
#include "text/emoji.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/emoji_table.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

// The emoji table arranged for scanning: most characters of a title are rejected by one
// bit test, and only a run of characters that can belong to a sequence is looked up.
class EmojiIndex {
 public:
  EmojiIndex() {
    names_.reserve(text::internal::kEmojiTableSize);
    for (std::size_t i = 0; i < text::internal::kEmojiTableSize; ++i) {
      const auto& entry = text::internal::kEmojiTable[i];
      // The map holds views into the table's own text, so the table must outlive it.
      names_.emplace(entry.sequence, entry.name);
      std::size_t pos = 0;
      std::size_t count = 0;
      while (pos < entry.sequence.size()) {
        const auto step = decode_utf8_step(entry.sequence, pos);
        // The sets ignore which sequence a character came from, so a run that passes them may
        // still be no emoji; find() decides.
        mark(count == 0 ? first_ : inner_, step.code_point);
        pos += step.length;
        ++count;
      }
      longest_ = std::max(longest_, count);
    }
  }

  bool can_start(char32_t c) const { return c < first_.size() && first_[c]; }
  bool can_continue(char32_t c) const { return c < inner_.size() && inner_[c]; }
  std::size_t longest() const { return longest_; }

  const std::string_view* find(std::string_view sequence) const {
    const auto it = names_.find(sequence);
    return it == names_.end() ? nullptr : &it->second;
  }

 private:
  static void mark(std::vector<bool>& set, char32_t c) {
    // The set reaches only as far as the highest character marked, which is why the lookups test
    // the size first.
    if (c >= set.size()) set.resize(c + 1);
    set[c] = true;
  }

  std::unordered_map<std::string_view, std::string_view> names_;
  std::vector<bool> first_;
  std::vector<bool> inner_;
  std::size_t longest_ = 0;
};

const EmojiIndex& emoji_index() {
  static const EmojiIndex index;
  return index;
}

}  // namespace

std::string emoji_to_text(std::string_view utf8) {
  const EmojiIndex& index = emoji_index();
  std::string out;
  out.reserve(utf8.size());
  // ends[k] is where a candidate of k + 1 code points starting at pos would end.
  std::vector<std::size_t> ends;
  ends.reserve(index.longest());

  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto first = decode_utf8_step(utf8, pos);
    // An invalid step is copied too, so malformed bytes come through as they were.
    if (!first.valid || !index.can_start(first.code_point)) {
      out.append(utf8.substr(pos, first.length));
      pos += first.length;
      continue;
    }

    ends.assign(1, pos + first.length);
    while (ends.size() < index.longest() && ends.back() < utf8.size()) {
      const auto next = decode_utf8_step(utf8, ends.back());
      if (!next.valid || !index.can_continue(next.code_point)) break;
      ends.push_back(ends.back() + next.length);
    }

    const std::string_view* name = nullptr;
    std::size_t end = 0;
    // Longest first, so that a sequence is not cut short by a prefix that is an emoji itself: with
    // ends 4, 7 and 11, the prefix of 11 bytes is tried before 7 and 4.
    for (auto it = ends.rbegin(); it != ends.rend() && name == nullptr; ++it) {
      end = *it;
      name = index.find(utf8.substr(pos, end - pos));
    }
    if (name != nullptr) {
      out.append(*name);
      pos = end;
    } else {
      // Only the first character is given up, since a sequence may start at the next one.
      out.append(utf8.substr(pos, first.length));
      pos += first.length;
    }
  }
  return out;
}

}  // namespace varrowen
