#include "cli/address_list.h"

namespace {

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

std::variant<std::vector<std::string>, std::string> read_address_list(
    std::istream& in, const AddressListLimits& limits) {
  std::vector<std::string> addresses;
  std::string line;
  std::size_t line_number = 1;
  std::size_t total = 0;
  std::streambuf* source = in.rdbuf();
  auto end_line = [&]() -> bool {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_blank(line)) {
      if (addresses.size() == limits.max_addresses) return false;
      addresses.push_back(std::move(line));
    }
    line.clear();
    ++line_number;
    return true;
  };
  const auto too_many = "网址超过" + std::to_string(limits.max_addresses) + "个。";
  for (int c = source->sbumpc(); c != std::char_traits<char>::eof(); c = source->sbumpc()) {
    if (++total > limits.max_input_bytes)
      return "标准输入超过" + std::to_string(limits.max_input_bytes) + "字节。";
    if (c == '\n') {
      if (!end_line()) return too_many;
      continue;
    }
    if (line.size() == limits.max_line_bytes)
      return "第" + std::to_string(line_number) + "行超过" + std::to_string(limits.max_line_bytes) +
             "字节。";
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && !end_line()) return too_many;
  return addresses;
}
