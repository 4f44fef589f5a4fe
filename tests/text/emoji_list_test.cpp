// Runs the converter over every sequence of Unicode's emoji list, read from the data file
// itself rather than from the generated table, so that a generator that drops or garbles
// lines is caught too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/emoji.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

struct ListedSequence {
  std::string utf8;
  std::string line;
};

std::vector<ListedSequence> read_emoji_list() {
  std::vector<ListedSequence> list;
  std::ifstream file(VARROWEN_EMOJI_TEST_FILE);
  std::string line;
  while (std::getline(file, line)) {
    const auto semicolon = line.find(';');
    if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
    std::istringstream code_points(line.substr(0, semicolon));
    ListedSequence entry{"", line};
    unsigned long c = 0;
    while (code_points >> std::hex >> c) append_utf8(entry.utf8, static_cast<char32_t>(c));
    list.push_back(std::move(entry));
  }
  return list;
}

// Read once for the suite; both tests walk the whole list.
const std::vector<ListedSequence>& emoji_list() {
  static const std::vector<ListedSequence> list = read_emoji_list();
  return list;
}

// Every listed sequence found in `text`.
std::vector<std::string> survivors(const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : emoji_list()) {
    if (text.find(entry.utf8) != std::string::npos) found.push_back(entry.line);
  }
  return found;
}

class EmojiList : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(emoji_list().empty()) << "cannot read " VARROWEN_EMOJI_TEST_FILE;
  }
};

TEST_F(EmojiList, EachSequenceBecomesExactlyOneFileSafeName) {
  constexpr std::string_view kIllegalInFileNames = "<>:\"/\\|?*";
  for (const auto& entry : emoji_list()) {
    const std::string text = emoji_to_text(entry.utf8);
    SCOPED_TRACE(entry.line + " -> " + text);
    ASSERT_GE(text.size(), 3u);
    // One name only: the longest match took the whole sequence.
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.find_first_of("[]", 1), text.size() - 1);
    EXPECT_EQ(text.find_first_of(kIllegalInFileNames), std::string::npos);
    EXPECT_TRUE(std::none_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    EXPECT_TRUE(is_valid_utf8(text));
  }
}

TEST_F(EmojiList, NoListedSequenceSurvivesInRunningText) {
  // Back to back, sequences meet neighbours they never meet in the list; run both ways.
  std::string forward;
  std::string backward;
  for (const auto& entry : emoji_list()) forward += entry.utf8;
  for (auto it = emoji_list().rbegin(); it != emoji_list().rend(); ++it)
    backward += it->utf8 + "字";

  for (const std::string* text : {&forward, &backward}) {
    const auto found = survivors(emoji_to_text(*text));
    EXPECT_TRUE(found.empty()) << found.size() << " survive, first: " << found.front();
  }
}

}  // namespace

}  // namespace varrowen
