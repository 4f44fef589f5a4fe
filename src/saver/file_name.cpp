#include "saver/file_name.h"

#include <algorithm>
#include <string_view>

#include "text/emoji_table.h"
#include "text/one_line.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

// Linux refuses longer names (NAME_MAX) with ENAMETOOLONG.
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kSuffix = ".pdf";
constexpr char kSeparatorSubstitute = '_';
constexpr std::string_view kLeadingDotSubstitute = "\xEF\xBC\x8E";  // U+FF0E
constexpr std::string_view kNothingLeft = "_";

// The title as one line of visible text: a script that lists the folder line by line, a file
// manager and Windows all take it as it is. Path separators keep the file inside the output
// folder whatever the title says.
std::string visible_name(std::string_view title) {
  std::string name = one_line(title);
  std::replace(name.begin(), name.end(), '/', kSeparatorSubstitute);
  std::replace(name.begin(), name.end(), '\\', kSeparatorSubstitute);
  return name;
}

bool is_emoji_name(std::string_view text) {
  const auto* table = text::internal::kEmojiTable;
  return std::any_of(table, table + text::internal::kEmojiTableSize,
                     [&](const auto& entry) { return entry.name == text; });
}

// Where to cut `name` so that at most `limit` bytes stay: never inside a character, and
// before an emoji's bracketed name that the cut would split, so that no half name such as
// "[grinning_fa" is left.
std::size_t cut_point(std::string_view name, std::size_t limit) {
  const std::size_t cut = utf8_boundary_at_or_before(name, limit);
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
  std::string name = visible_name(title);
  if (name.starts_with('.')) name.replace(0, 1, kLeadingDotSubstitute);
  const std::size_t room = kNameMax - kSuffix.size();
  if (name.size() > room) {
    name.resize(cut_point(name, room));
    while (name.ends_with(' ')) name.pop_back();  // the cut may end on a space
  }
  if (name.empty()) name = kNothingLeft;
  return name.append(kSuffix);
}

}  // namespace varrowen
