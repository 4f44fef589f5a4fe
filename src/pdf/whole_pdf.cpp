#include "pdf/whole_pdf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace varrowen {

namespace {

// The end of a PDF is its last bytes; a generous tail holds it whole.
constexpr std::size_t kTailBytes = 1024;

bool is_pdf_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

void trim_space_at_end(std::string_view& text) {
  while (!text.empty() && is_pdf_space(text.back())) text.remove_suffix(1);
}

bool read_at(int fd, char* into, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t got = pread(fd, into, size, at);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Removes the bytes that `test` accepts from the front of `text`; gives how many there were.
std::size_t take_while(std::string_view& text, bool (*test)(char)) {
  std::size_t count = 0;
  while (count < text.size() && test(text[count])) ++count;
  text.remove_prefix(count);
  return count;
}

// Whether the cross-reference section, a table ("xref") or a stream object ("12 0 obj"), starts
// at `offset`. A write lost in the middle of the file would have moved it.
bool starts_cross_reference(int fd, std::size_t offset, std::size_t size) {
  std::array<char, 32> bytes{};
  const std::size_t count = std::min(bytes.size(), size - offset);
  if (!read_at(fd, bytes.data(), count, static_cast<off_t>(offset))) return false;
  std::string_view text(bytes.data(), count);
  if (text.starts_with("xref")) return true;
  for (int number = 0; number < 2; ++number) {  // object number, then generation
    if (take_while(text, is_digit) == 0 || take_while(text, is_pdf_space) == 0) return false;
  }
  return text.starts_with("obj");
}

}  // namespace

bool is_whole_pdf(int fd) {
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  const auto size = static_cast<std::size_t>(file.st_size);

  std::array<char, 5> head{};
  if (size < head.size() || !read_at(fd, head.data(), head.size(), 0) ||
      std::string_view(head.data(), head.size()) != "%PDF-") {
    return false;
  }

  std::array<char, kTailBytes> tail_bytes{};
  const std::size_t tail_size = std::min(size, tail_bytes.size());
  if (!read_at(fd, tail_bytes.data(), tail_size, static_cast<off_t>(size - tail_size))) {
    return false;
  }
  std::string_view tail(tail_bytes.data(), tail_size);

  trim_space_at_end(tail);
  if (!tail.ends_with("%%EOF")) return false;
  tail.remove_suffix(5);
  trim_space_at_end(tail);
  const std::size_t digits = tail.size() - (tail.find_last_not_of("0123456789") + 1);
  if (digits == 0) return false;
  std::size_t offset = 0;
  const char* first = tail.data() + tail.size() - digits;
  if (std::from_chars(first, tail.data() + tail.size(), offset).ec != std::errc()) return false;
  if (offset >= size) return false;
  tail.remove_suffix(digits);
  trim_space_at_end(tail);
  return tail.ends_with("startxref") && starts_cross_reference(fd, offset, size);
}

}  // namespace varrowen
