#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/output_formats.h"
#include "core/settings.h"
#include "core/verbosity.h"

namespace varrowen {

// What the command line asks for. KEYWORD and PAGES are kept exactly as typed, as the window's
// entries would hold them, so that the commands test and report them the same way.
struct Invocation {
  enum class Verb { help, version, save, search, batch, retry, find, index };
  Verb verb = Verb::help;
  // --help: only show the help of `verb` (the general help for Verb::help).
  bool help = false;
  std::vector<std::string> directories;  // -C, each relative to the one before
  Verbosity verbosity = Verbosity::normal;
  std::vector<std::string> addresses;  // save
  bool addresses_from_stdin = false;   // save -
  std::string keyword;                 // search, batch
  std::string pages;                   // search, batch
  bool skip_saved = false;             // batch --skip-saved
  bool book = false;                   // batch --book
  // save, batch, retry --format LIST: in place of the settings' formats.
  std::optional<OutputFormats> formats;
  std::vector<std::string> query;  // find: the words of the query, one argument each
  bool json = false;               // find --json
  std::size_t limit = 20;          // find --limit N
  bool limit_given = false;
  // save, batch, retry --reader auto|article|whole: in place of the settings' reader view.
  std::optional<ReaderView> reader;
};

// A command line that asks for nothing we know; `message` is one line without a line break.
struct UsageError {
  std::string message;
};

// `args` are the arguments after the program's name. Options may stand anywhere before "--",
// which ends them; "-" alone is an argument (save's standard input). Only words are looked at
// here: nothing is read, made or changed.
std::variant<Invocation, UsageError> parse_arguments(std::span<const std::string_view> args);

}  // namespace varrowen
