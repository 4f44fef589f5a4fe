#pragma once

#include <cstddef>
#include <string_view>

namespace varrowen {

namespace text::internal {

// One line of Unicode's emoji list: the sequence in UTF-8 and its bracketed name.
struct EmojiEntry {
  std::string_view sequence;
  std::string_view name;
};

// Generated at build time from emoji-test.txt (see cmake/generate_emoji_table.cmake).
extern const EmojiEntry kEmojiTable[];
extern const std::size_t kEmojiTableSize;

}  // namespace text::internal

}  // namespace varrowen
