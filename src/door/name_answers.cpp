#include "door/name_answers.h"

#include <sys/socket.h>

#include <cstdint>

namespace varrowen {

namespace {

constexpr std::size_t kHeaderBytes = 12;
// A query over UDP is at most this long; a longer datagram is none of a resolver's.
constexpr std::size_t kMaxDatagramBytes = 512;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxLabelBytes = 63;
// Taken at one wake-up of the door's thread; the rest wait for the next.
constexpr int kQueriesAtOnce = 32;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kClassIn = 1;

std::uint16_t read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

void append16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xff));
}

// Where the question's name ends in `query` (past its root label), or nothing for a name that
// is cut off, too long, or compressed (a query's question never is).
std::optional<std::size_t> name_end(std::string_view query) {
  std::size_t at = kHeaderBytes;
  std::size_t name_bytes = 0;
  for (;;) {
    if (at >= query.size()) return std::nullopt;
    const std::size_t label = static_cast<unsigned char>(query[at]);
    if (label == 0) return at + 1;
    if (label > kMaxLabelBytes) return std::nullopt;
    name_bytes += label + 1;
    if (name_bytes > kMaxNameBytes) return std::nullopt;
    at += label + 1;
  }
}

}  // namespace

std::optional<std::string> name_answer(std::string_view query) {
  if (query.size() < kHeaderBytes || query.size() > kMaxDatagramBytes) return std::nullopt;
  const std::uint16_t flags = read16(query, 2);
  const bool is_response = (flags & 0x8000) != 0;
  const unsigned opcode = (flags >> 11) & 0xf;
  if (is_response || opcode != 0 || read16(query, 4) != 1 || read16(query, 6) != 0 ||
      read16(query, 8) != 0)
    return std::nullopt;
  const auto end = name_end(query);
  if (!end || *end + 4 > query.size()) return std::nullopt;
  const std::uint16_t type = read16(query, *end);
  const std::uint16_t klass = read16(query, *end + 2);
  const bool answered = type == kTypeA && klass == kClassIn;

  std::string answer(query.substr(0, 2));  // the query's id
  // A response, authoritative, recursion desired as asked and available, no error.
  append16(answer, static_cast<std::uint16_t>(0x8480 | (flags & 0x0100)));
  append16(answer, 1);
  append16(answer, answered ? 1 : 0);
  append16(answer, 0);
  append16(answer, 0);
  answer.append(query.substr(kHeaderBytes, *end + 4 - kHeaderBytes));
  if (answered) {
    append16(answer, 0xc000 | kHeaderBytes);  // the question's name
    append16(answer, kTypeA);
    append16(answer, kClassIn);
    append16(answer, 0);  // a time to live of none: nothing is kept
    append16(answer, 0);
    append16(answer, sizeof kPlaceholderAddress);
    answer.append(reinterpret_cast<const char*>(kPlaceholderAddress), sizeof kPlaceholderAddress);
  }
  return answer;
}

void answer_name_queries(int fd) noexcept {
  char datagram[kMaxDatagramBytes + 1];
  for (int i = 0; i < kQueriesAtOnce; ++i) {
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    const ssize_t got = ::recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0) return;
    try {
      const auto answer = name_answer(std::string_view(datagram, static_cast<std::size_t>(got)));
      if (answer)
        ::sendto(fd, answer->data(), answer->size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&from), from_length);
    } catch (...) {
      return;  // out of memory: the resolver asks again
    }
  }
}

}  // namespace varrowen
