/*
 * Checks that emoji_to_text swaps each emoji sequence for its bracketed name and hands all other
 * bytes on unchanged. One table holds replacements and a second holds texts that must come back as
 * they went in, among them characters that merely could start a sequence. The last test covers
 * input that is not valid UTF-8.
 */
#include "text/emoji.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace varrowen {

namespace {

TEST(EmojiToText, ReplacesWholeSequencesInTitles) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view expected;
  };
  // A sequence has to be taken at its longest: stopping at the thumb would leave the skin tone to
  // become a name of its own, as it does after "x". Flags are pairs of regional letters, so the
  // four letters C N U S must pair from the left, or "NU" would be read across the border.
  const Case cases[] = {
      {"ZWJ family inside Chinese text", "我的家庭👨‍👩‍👧‍👦合影",
       "我的家庭[family_man_woman_girl_boy]合影"},
      {"skin tone stays with its base", "点赞👍🏽", "点赞[thumbs_up_medium_skin_tone]"},
      {"flag", "🇨🇳国旗", "[flag_China]国旗"},
      {"two flags side by side pair up in order", "🇨🇳🇺🇸", "[flag_China][flag_United_States]"},
      {"tag sequence flag", "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "[flag_Scotland]"},
      {"keycap number sign", "#️⃣标签", "[keycap_#]标签"},
      {"keycap asterisk", "*️⃣", "[keycap_asterisk]"},
      {"unqualified keycap", "1⃣", "[keycap_1]"},
      {"unqualified heart", "❤", "[red_heart]"},
      {"fully-qualified heart takes its selector along", "❤️!", "[red_heart]!"},
      {"name with a colon and commas", "👩🏻‍💻", "[woman_technologist_light_skin_tone]"},
      {"non-ASCII letter in name", "🪅", "[piñata]"},
      {"emoji next to each other", "😀😃", "[grinning_face][grinning_face_with_big_eyes]"},
      {"white space and line breaks kept", "  a😀\nb  ", "  a[grinning_face]\nb  "},
      {"lone skin tone is listed as a component", "x🏽", "x[medium_skin_tone]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emoji_to_text(c.text), c.expected);
  }
}

TEST(EmojiToText, LeavesEverythingElseAlone) {
  // Digits, "#" and "*" start keycap sequences but are not emoji on their own.
  struct Case {
    const char* name;
    std::string_view text;
  };
  // EF B8 8E is U+FE0E, which asks for text style; a keycap needs U+20E3 to follow the digit.
  const Case cases[] = {
      {"empty", ""},
      {"digits and signs in text", "C# 与 C++ 的 2023 * 10 #1"},
      {"digits and signs alone", "0123456789#*"},
      {"text-style selector: not a keycap", "7\xEF\xB8\x8E"},
      {"full-width punctuation", "全角：【标题】“引号”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emoji_to_text(c.text), c.text);
  }
}

TEST(EmojiToText, PassesIllFormedBytesThrough) {
  // FF cannot occur in UTF-8, and E4 B8 lacks its third byte. Both stay as they are, unlike in
  // decode_to_utf8, and the emoji right after them is still found.
  EXPECT_EQ(emoji_to_text("a\xFF\xE4\xB8😀"), "a\xFF\xE4\xB8[grinning_face]");
}

}  // namespace

}  // namespace varrowen
