// The name server of an engine's own network: one placeholder address for any A question, no
// address for the rest, and nothing for what is not one well-formed standard query.
#include "door/name_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {

namespace {

// A query with id 0x1234, recursion desired, for `name` (labels, written out) of `type`.
std::string query(const std::string& name, char type, int questions = 1, char flags = 0x01) {
  std::string q("\x12\x34", 2);
  q += flags;
  q += '\0';
  q += std::string("\0", 1) + static_cast<char>(questions);
  q += std::string(6, '\0');
  return q + name + std::string(1, '\0') + type + std::string("\0\x01", 2);
}

const std::string kExample(
    "\x07"
    "example\x03"
    "com\x00",
    13);

TEST(NameAnswersTest, AnswersAWithThePlaceholderAndElseNoAddress) {
  const auto a = name_answer(query(kExample, 1));
  ASSERT_TRUE(a);
  const std::string header("\x12\x34\x85\x80\x00\x01\x00\x01\x00\x00\x00\x00", 12);
  const std::string record("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x00\x00\x04\xc0\x00\x02\x01", 16);
  EXPECT_EQ(*a, header + query(kExample, 1).substr(12) + record);

  const auto aaaa = name_answer(query(kExample, 28));
  ASSERT_TRUE(aaaa);
  EXPECT_EQ(*aaaa, std::string("\x12\x34\x85\x80\x00\x01\x00\x00\x00\x00\x00\x00", 12) +
                       query(kExample, 28).substr(12));
}

TEST(NameAnswersTest, DropsWhatIsNotOneWellFormedQuery) {
  const std::string long_label = std::string(1, '\x40') + std::string(64, 'a') + '\0';
  std::string long_name;
  for (int i = 0; i < 5; ++i) long_name += std::string(1, '\x3f') + std::string(63, 'a');
  long_name += '\0';
  struct Case {
    const char* name;
    std::string datagram;
  };
  const Case cases[] = {
      {"shorter than a header", query(kExample, 1).substr(0, 11)},
      {"cut off in its name", query(kExample, 1).substr(0, 16)},
      {"cut off in its type", query(kExample, 1).substr(0, 26)},
      {"a response", query(kExample, 1, 1, '\x81')},
      {"another opcode", query(kExample, 1, 1, '\x11')},
      {"two questions", query(kExample, 1, 2)},
      {"no question", query(kExample, 1, 0)},
      {"a compressed name", query(std::string("\xc0\x0c", 2), 1)},
      {"a label over 63 bytes", query(long_label, 1)},
      {"a name over 255 bytes", query(long_name, 1)},
      {"over 512 bytes", query(kExample, 1) + std::string(500, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(name_answer(c.datagram));
  }
}

}  // namespace

}  // namespace varrowen
