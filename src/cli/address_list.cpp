/*
 * Reads a descriptor to its end and splits it into addresses, giving either the whole list or one
 * message. Bytes pass through a fixed buffer into `line`, which survives from one read to the
 * next, so an address may span two reads.
 */
#include "cli/address_list.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace varrowen {

namespace {

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

std::variant<std::vector<std::string>, std::string> read_address_list(
    int fd, const AddressListLimits& limits) {
  std::vector<std::string> addresses;
  std::string line;
  std::size_t line_number = 1;
  std::size_t total = 0;
  auto end_line = [&]() -> bool {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_blank(line)) {
      // Blank lines are not counted: with a limit of 2, two addresses and any blank lines pass,
      // and a third address fails.
      if (addresses.size() == limits.max_addresses) return false;
      addresses.push_back(std::move(line));
    }
    // Needed after the move too, which leaves the string's content unspecified.
    line.clear();
    ++line_number;
    return true;
  };
  const auto too_many = "网址超过" + std::to_string(limits.max_addresses) + "个。";
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      // An error must not pass for the end of the list: the addresses after it would be lost
      // without a word.
      return "无法读取（" + std::string(std::strerror(errno)) + "）。";
    }
    for (const char c : std::string_view(buffer.data(), static_cast<std::size_t>(count))) {
      if (++total > limits.max_input_bytes)
        return "标准输入超过" + std::to_string(limits.max_input_bytes) + "字节。";
      if (c == '\n') {
        if (!end_line()) return too_many;
        continue;
      }
      // Checked before the byte is stored, so a line of exactly the limit passes.
      if (line.size() == limits.max_line_bytes)
        return "第" + std::to_string(line_number) + "行超过" +
               std::to_string(limits.max_line_bytes) + "字节。";
      line.push_back(c);
    }
  }
  // Keeps a last line that has no newline.
  if (!line.empty() && !end_line()) return too_many;
  return addresses;
}

}  // namespace varrowen
