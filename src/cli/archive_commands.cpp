/*
 * Looks up saved pages in the working directory's output folder and prints the hits, or rebuilds
 * the index over that folder. A search joins the typed words into one query, parses it, and hands
 * each hit to the JSON or the text printer. A rebuild renews the archive page only after it has
 * succeeded. Results go to standard output, notices and errors to standard error. Both commands
 * return an Outcome as the exit status, or kFailed when the index call throws.
 */
#include "cli/archive_commands.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "archive/archive_find.h"
#include "cli/exit_status.h"
#include "commands/archive_page_update.h"
#include "commands/outcome.h"
#include "core/program_files.h"
#include "text/terminal_line.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLineBytes = 4096;

// Given to the archive calls as their callback, so what they report reaches standard error, even
// under -q, and does not mix with the --json lines.
void say_notice(const std::string& line) {
  std::cerr << "varrowen: " << line << std::endl;
}

std::string shown(std::string_view text) {
  return terminal_line(text, kLineBytes, "…");
}

// "2026-03-15T09:30:00+08:00" as "2026-03-15 09:30".
std::string saved_for_people(const std::string& saved) {
  // The copied part ends at index 11 + 5 = 16, so a shorter value is returned as it stands;
  // substr(11, 5) would throw for one under 11 characters.
  if (saved.size() < 16) return saved;
  return saved.substr(0, 10) + " " + saved.substr(11, 5);
}

// The snippet with its matches marked as `start` … `end`, each piece made safe to show.
std::string marked_snippet(const std::string& snippet, std::string_view start,
                           std::string_view end) {
  std::string out;
  std::string piece;
  for (const char c : snippet) {
    if (c != kMatchStart && c != kMatchEnd) {
      piece += c;
      continue;
    }
    // The marks are appended after shown() has run on the text between them, so that their escape
    // sequences reach the terminal unchanged.
    out += shown(piece);
    piece.clear();
    out += c == kMatchStart ? start : end;
  }
  return out + shown(piece);
}

// The snippet's text and the words it matched, for --json.
nlohmann::json snippet_json(const std::string& snippet) {
  // With the marks written as [ and ], "[nginx] rewrite" gives the text "nginx rewrite" and the
  // matches ["nginx"]. A match is stored at its end mark, so one left open counts in the text
  // alone.
  std::string text;
  nlohmann::json matches = nlohmann::json::array();
  std::string match;
  bool in_match = false;
  for (const char c : snippet) {
    if (c == kMatchStart) {
      in_match = true;
    } else if (c == kMatchEnd) {
      if (!match.empty()) matches.push_back(match);
      match.clear();
      in_match = false;
    } else {
      text += c;
      if (in_match) match += c;
    }
  }
  return {{"text", text}, {"matches", matches}};
}

// fs::absolute goes by the current directory, so the printed path opens from elsewhere too.
// lexically_normal then folds "." and ".." by text alone and follows no symbolic link. If no
// absolute path can be had, the given one is used.
std::string openable_path(const fs::path& file) {
  std::error_code error;
  const fs::path whole = fs::absolute(file, error);
  return (error ? file : whole).lexically_normal().string();
}

void print_json(const ArchiveHit& found) {
  nlohmann::json files = nlohmann::json::array();
  for (const fs::path& file : found.page.files) files.push_back(openable_path(file));
  const nlohmann::json snippet = snippet_json(found.snippet);
  const nlohmann::json line = {{"title", found.page.title},
                               {"saved", found.page.saved},
                               {"site", found.page.site},
                               {"url", found.page.url},
                               {"files", files},
                               {"snippet", snippet["text"]},
                               {"matches", snippet["matches"]}};
  // An indent of -1 keeps the object on one line, and the replace handler turns bytes that are not
  // UTF-8 into U+FFFD, where the default one would throw.
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void print_text(std::size_t number, const ArchiveHit& found, bool terminal) {
  std::cout << number << ". " << shown(found.page.title) << "\n";
  std::cout << "   " << saved_for_people(found.page.saved);
  if (!found.page.site.empty()) std::cout << "  " << shown(found.page.site);
  std::cout << "\n";
  for (const fs::path& file : found.page.files)
    std::cout << "   " << shown(openable_path(file)) << "\n";
  if (!found.snippet.empty()) {
    std::cout << "   "
              << (terminal ? marked_snippet(found.snippet, "\x1b[1m", "\x1b[0m")
                           : marked_snippet(found.snippet, "**", "**"))
              << "\n";
  }
}

// The error_code overload answers false instead of throwing, so a folder that cannot be examined
// counts as absent.
bool output_folder_exists() {
  std::error_code error;
  return fs::is_directory(std::string(kOutputDirName), error);
}

std::string joined_query(const std::vector<std::string>& words) {
  std::string query;
  // An argument holding spaces is not quoted again: "nginx rewrite" typed as one argument or as
  // two gives the same query.
  for (const std::string& word : words) query += (query.empty() ? "" : " ") + word;
  return query;
}

}  // namespace

int run_find(const Invocation& invocation) {
  // Parsed before the folder is looked at, so a malformed query is refused even where no page has
  // been saved.
  const auto parsed = parse_archive_query(joined_query(invocation.query));
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::cerr << "varrowen: find: " << *problem << std::endl;
    return static_cast<int>(Outcome::refused);
  }
  const bool quiet = invocation.verbosity == Verbosity::quiet;
  if (!output_folder_exists()) {
    if (!quiet && !invocation.json)
      std::cout << "“" << kOutputDirName << "”文件夹中还没有转存的网页。" << std::endl;
    return static_cast<int>(Outcome::missed);
  }
  std::vector<ArchiveHit> found;
  try {
    found = find_in_archive(std::string(kOutputDirName), std::get<ArchiveQuery>(parsed),
                            invocation.limit, say_notice);
  } catch (const std::exception& error) {
    std::cerr << "varrowen: " << error.what() << std::endl;
    return kFailed;
  }
  if (found.empty()) {
    if (!quiet && !invocation.json) std::cout << "没有找到匹配的网页。" << std::endl;
    return static_cast<int>(Outcome::missed);
  }
  if (quiet) return static_cast<int>(Outcome::done);
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (invocation.json) {
      print_json(found[i]);
    } else {
      print_text(i + 1, found[i], terminal);
    }
  }
  std::cout << std::flush;
  return static_cast<int>(Outcome::done);
}

int run_index(const Invocation& invocation) {
  const bool quiet = invocation.verbosity == Verbosity::quiet;
  if (!output_folder_exists()) {
    if (!quiet)
      std::cout << "“" << kOutputDirName << "”文件夹不存在，没有要索引的网页。" << std::endl;
    // A missing folder is a success here, as there is nothing to index, while run_find answers
    // missed for it.
    return static_cast<int>(Outcome::done);
  }
  RebuildCount count;
  try {
    count = rebuild_archive_index(std::string(kOutputDirName), say_notice);
  } catch (const std::exception& error) {
    std::cerr << "varrowen: " << error.what() << std::endl;
    return kFailed;
  }
  if (!quiet) {
    std::cout << "已为“" << kOutputDirName << "”中的【" << count.pages << "】个网页建立索引";
    if (count.removed > 0) std::cout << "，移除了【" << count.removed << "】个文件已删除的网页";
    std::cout << "。" << std::endl;
  }
  update_archive_page(std::string(kOutputDirName), say_notice);
  return static_cast<int>(Outcome::done);
}

}  // namespace varrowen
