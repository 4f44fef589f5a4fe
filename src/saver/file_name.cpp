#include "saver/file_name.h"

#include <algorithm>
#include <string_view>

#include "text/emoji_table.h"

namespace {

// Linux refuses longer names (NAME_MAX) with ENAMETOOLONG.
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kSuffix = ".pdf";

bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool is_emoji_name(std::string_view text) {
  const auto* table = text::internal::kEmojiTable;
  return std::any_of(table, table + text::internal::kEmojiTableSize,
                     [&](const auto& entry) { return entry.name == text; });
}

// Where to cut `name` so that at most `limit` bytes stay: never inside a character's UTF-8
// bytes, and before an emoji's bracketed name that the cut would split, so that no half
// name such as "[grinning_fa" is left.
std::size_t cut_point(std::string_view name, std::size_t limit) {
  std::size_t cut = limit;
  while (cut > 0 && is_utf8_continuation(name[cut])) --cut;
  if (cut == 0) return 0;
  const std::size_t open = name.rfind('[', cut - 1);
  if (open == std::string_view::npos) return cut;
  const std::size_t close = name.find(']', open);
  if (close != std::string_view::npos && close >= cut &&
      is_emoji_name(name.substr(open, close - open + 1))) {
    return open;
  }
  return cut;
}

}  // namespace

std::string pdf_file_name(const std::string& title) {
  std::string name = title;
  // Keeps the file inside the output folder whatever the title says.
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  const std::size_t room = kNameMax - kSuffix.size();
  if (name.size() > room) name.resize(cut_point(name, room));
  return name.append(kSuffix);
}
