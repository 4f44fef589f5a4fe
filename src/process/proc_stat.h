#pragma once

#include <sys/types.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varrowen {

// The whole of a small /proc file, or nothing when it cannot be read (the process has gone).
// `buffer` bounds what is read; a file that fills it is cut there.
std::optional<std::string_view> read_proc_file(const std::string& path, std::span<char> buffer);

// A field of a /proc file as a number; nothing unless the whole of it is one.
template <typename Number>
std::optional<Number> proc_number(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The fields of /proc/<pid>/stat that the program uses (numbered as in proc(5)).
struct ProcStat {
  char state = 0;                    // 3: R running, S sleeping, Z zombie, ...
  pid_t parent = 0;                  // 4
  pid_t group = 0;                   // 5: the process group
  std::uint64_t ticks = 0;           // 14-17: user and system time, with reaped children's
  std::uint64_t resident_pages = 0;  // 24
};

// The fields of a stat line, or nothing when it is not one. The process's name may hold spaces
// and parentheses: the fields are counted from the last ')'.
std::optional<ProcStat> parse_proc_stat(std::string_view line);

// /proc/<pid>/stat, read with a bound; nothing when the process has gone.
std::optional<ProcStat> read_proc_stat(pid_t pid);

}  // namespace varrowen
