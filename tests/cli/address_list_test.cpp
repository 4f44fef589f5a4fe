/*
 * Checks how read_address_list splits a descriptor's bytes into addresses, and which message it
 * returns when a limit is passed. Cases go through read_list, which feeds a pipe and hands back a
 * variant holding either the addresses or the message.
 */
#include "cli/address_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace varrowen {

namespace {

using Addresses = std::vector<std::string>;

// Reads `input` through a pipe, as standard input would hand it over (small inputs only: the
// pipe holds all of it before it is read).
auto read_list(const std::string& input, const AddressListLimits& limits = {}) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  if (write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    std::abort();
  // Closed before reading, since the reader sees end of file only when no write end is open;
  // otherwise it would block once the pipe is empty.
  close(ends[1]);
  auto list = read_address_list(ends[0], limits);
  close(ends[0]);
  return list;
}

TEST(AddressList, OneALineBlankLinesSkipped) {
  struct Case {
    const char* name;
    std::string input;
    Addresses addresses;
  } cases[] = {
      {"crlf_and_no_final_break", "https://a/1\r\nhttps://a/2", {"https://a/1", "https://a/2"}},
      {"blank_lines", "\n \t\r\nhttps://a/1\n\n", {"https://a/1"}},
      {"kept_as_written", " https://a/1 \n", {" https://a/1 "}},
      {"empty_input", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = read_list(c.input);
    ASSERT_TRUE(std::holds_alternative<Addresses>(list));
    EXPECT_EQ(std::get<Addresses>(list), c.addresses);
  }
}

TEST(AddressList, RefusesAListPastItsLimits) {
  const AddressListLimits limits{.max_line_bytes = 8, .max_addresses = 2, .max_input_bytes = 40};
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  } cases[] = {
      {"long_line", "a\n\n123456789\n", "第3行超过8字节。"},
      {"too_many", "a\nb\nc", "网址超过2个。"},
      {"endless_blank_lines", std::string(41, '\n'), "标准输入超过40字节。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = read_list(c.input, limits);
    ASSERT_TRUE(std::holds_alternative<std::string>(list));
    EXPECT_EQ(std::get<std::string>(list), c.message);
  }
  // Exactly at the limits, 8 bytes in a line and 2 addresses, is still accepted.
  EXPECT_TRUE(std::holds_alternative<Addresses>(read_list("12345678\nb\n", limits)));
}

}  // namespace

}  // namespace varrowen
