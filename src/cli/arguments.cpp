/*
 * Turns the program's arguments into an Invocation or a usage error, in two passes. The first
 * takes the options out, wherever they stand, and leaves the operands in order; the second reads
 * the first operand as the command, checks that the options fit it, and shares out the rest.
 * Operands are views into the caller's arguments, while the Invocation holds copies, so it may
 * outlive them. The first problem met ends the parsing, and nothing half-filled is returned.
 */
#include "cli/arguments.h"

#include <optional>

namespace varrowen {

namespace {

using Verb = Invocation::Verb;

UsageError needs_keyword_and_pages(std::string_view verb) {
  return {std::string(verb) + " 需要两个参数：关键词 页数"};
}

std::optional<Verb> verb_named(std::string_view word) {
  if (word == "save") return Verb::save;
  if (word == "search") return Verb::search;
  if (word == "batch") return Verb::batch;
  if (word == "retry") return Verb::retry;
  if (word == "find") return Verb::find;
  if (word == "index") return Verb::index;
  return std::nullopt;
}

// --limit N: a whole number from 1 to a million.
std::optional<UsageError> take_limit(std::string_view text, Invocation& invocation) {
  std::size_t limit = 0;
  // Seven characters are enough for 1000000 and keep the sum at 9999999 or less, so it cannot
  // overflow. "20" runs 0, 2, 20; "0000020" is also 20, but an eighth character, a sign or a space
  // is refused.
  bool digits = !text.empty() && text.size() <= 7;
  for (const char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) limit = limit * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!digits || limit == 0 || limit > 1000000)
    return UsageError{"--limit 需要一个正整数（1 至 1000000）"};
  invocation.limit = limit;
  // The default limit is 20 as well, so the value alone could not tell parse_arguments that
  // --limit was typed with a command that does not take it.
  invocation.limit_given = true;
  return std::nullopt;
}

std::optional<UsageError> take_formats(std::string_view list, Invocation& invocation) {
  auto formats = parse_output_formats(list);
  if (const auto* problem = std::get_if<std::string>(&formats))
    return UsageError{"--format " + *problem};
  // Assigned, not merged: a later --format replaces an earlier one.
  invocation.formats = std::get<OutputFormats>(formats);
  return std::nullopt;
}

// Reads the options among `args` into `invocation` and gives the other arguments in order.
std::variant<std::vector<std::string_view>, UsageError> take_options(
    std::span<const std::string_view> args, Invocation& invocation, bool& version) {
  std::vector<std::string_view> operands;
  bool quiet = false;
  bool verbose = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty argument and a lone "-" count as operands, and so does a second "--". In `search --
    // -O2 1` the operands are "search", "-O2" and "1".
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      invocation.help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--skip-saved") {
      invocation.skip_saved = true;
    } else if (arg == "--book") {
      invocation.book = true;
    } else if (arg == "--format" || arg.starts_with("--format=")) {
      if (arg == "--format" && i + 1 == args.size())
        return UsageError{"--format 需要格式列表（如 pdf,markdown,html）"};
      // The check above ensures that ++i stays in range. The next argument is taken as the value
      // whatever it looks like, even "--". The joined form is cut at its first "=", so
      // "--format=pdf,html" gives "pdf,html".
      const std::string_view list = arg == "--format" ? args[++i] : arg.substr(arg.find('=') + 1);
      if (auto error = take_formats(list, invocation)) return *error;
    } else if (arg == "--json") {
      invocation.json = true;
    } else if (arg == "--limit" || arg.starts_with("--limit=")) {
      if (arg == "--limit" && i + 1 == args.size())
        return UsageError{"--limit 需要一个正整数（1 至 1000000）"};
      const std::string_view text = arg == "--limit" ? args[++i] : arg.substr(arg.find('=') + 1);
      if (auto error = take_limit(text, invocation)) return *error;
    } else if (arg == "--reader" || arg.starts_with("--reader=")) {
      if (arg == "--reader" && i + 1 == args.size())
        return UsageError{"--reader 需要 auto、article 或 whole"};
      const std::string_view word = arg == "--reader" ? args[++i] : arg.substr(arg.find('=') + 1);
      // An empty optional marks an unknown word here, whereas after parsing it means that --reader
      // was not given.
      invocation.reader = parse_reader_view(word);
      if (!invocation.reader)
        return UsageError{"--reader 的值不是 auto、article 或 whole：“" + std::string(word) + "”"};
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "-C" || arg == "--directory") {
      if (i + 1 == args.size()) return UsageError{std::string(arg) + " 需要一个目录"};
      invocation.directories.emplace_back(args[++i]);
    } else if (arg.starts_with("-C")) {
      // Reached only when something follows -C directly: "-C/tmp" gives "/tmp". Directories add up
      // in the order typed, because each is entered from the one before.
      invocation.directories.emplace_back(arg.substr(2));
    } else if (arg.starts_with("--directory=")) {
      invocation.directories.emplace_back(arg.substr(arg.find('=') + 1));
    } else {
      return UsageError{"未知的选项“" + std::string(arg) + "”"};
    }
  }
  // Tested after the loop, so the order of the two options makes no difference.
  if (quiet && verbose) return UsageError{"-q 与 -v 不能同时使用"};
  invocation.verbosity = quiet     ? Verbosity::quiet
                         : verbose ? Verbosity::verbose
                                   : Verbosity::normal;
  return operands;
}

}  // namespace

std::variant<Invocation, UsageError> parse_arguments(std::span<const std::string_view> args) {
  Invocation invocation;
  bool version = false;
  auto taken = take_options(args, invocation, version);
  if (auto* error = std::get_if<UsageError>(&taken)) return *error;
  const auto& operands = std::get<std::vector<std::string_view>>(taken);

  if (version) {
    // Decided before a command is looked for, so `save --version` is refused and does not run
    // save.
    if (!operands.empty() || invocation.help) return UsageError{"--version 不带参数"};
    invocation.verb = Verb::version;
    return invocation;
  }
  if (operands.empty()) {
    if (invocation.help) return invocation;  // the general help
    return UsageError{"缺少命令"};
  }
  const std::string_view word = operands.front();
  const std::optional<Verb> verb = verb_named(word);
  if (!verb) return UsageError{"未知的命令“" + std::string(word) + "”"};
  invocation.verb = *verb;
  // These checks come before the help is granted, so `save --book --help` is a usage error, not
  // the help of save.
  if ((invocation.skip_saved || invocation.book) && *verb != Verb::batch)
    return UsageError{"--skip-saved 和 --book 只用于 batch"};
  if (invocation.formats && (*verb == Verb::search || *verb == Verb::find || *verb == Verb::index))
    return UsageError{"--format 只用于 save、batch 和 retry"};
  if ((invocation.json || invocation.limit_given) && *verb != Verb::find)
    return UsageError{"--json 和 --limit 只用于 find"};
  if (invocation.reader && *verb == Verb::search)
    return UsageError{"--reader 只用于 save、batch 和 retry"};
  if (invocation.help) return invocation;  // the command's help; its arguments do not matter

  const auto rest = std::span(operands).subspan(1);
  if (*verb == Verb::save) {
    if (rest.empty()) return UsageError{"save 需要至少一个网址（或 - 表示从标准输入读取）"};
    // "-" is an operand with or without "--" before it, so `save -- -` reads standard input too.
    // Beside other addresses it is refused below, since the two sources cannot be mixed.
    if (rest.size() == 1 && rest.front() == "-") {
      invocation.addresses_from_stdin = true;
    } else {
      for (const std::string_view address : rest) {
        if (address == "-") return UsageError{"save - 不能与网址同时给出"};
        invocation.addresses.emplace_back(address);
      }
    }
  } else if (*verb == Verb::retry || *verb == Verb::index) {
    if (!rest.empty()) return UsageError{std::string(word) + " 不带参数"};
  } else if (*verb == Verb::find) {
    if (rest.empty()) return UsageError{"find 需要要查找的词"};
    for (const std::string_view part : rest) invocation.query.emplace_back(part);
  } else {
    // Only search and batch get here. A keyword with spaces has to be one argument: `search ctf
    // writeup 2` leaves three operands and is refused. The page count stays text, so "abc" passes
    // here.
    if (rest.size() != 2) return needs_keyword_and_pages(word);
    invocation.keyword = rest[0];
    invocation.pages = rest[1];
  }
  return invocation;
}

}  // namespace varrowen
