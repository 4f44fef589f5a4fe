#include "cli/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/address_list.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/interrupt_watcher.h"
#include "cli/terminal_progress.h"
#include "commands/batch_save.h"
#include "commands/retry.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"
#include "commands/startup.h"
#include "core/echo.h"
#include "core/task_ended.h"

namespace {

constexpr int kFailed = 3;  // a failure no command handles

// The entries as the window would hold them when the user has typed the arguments.
struct TypedEntries : Entries {
  std::string address, key, pages;
  std::string page_address() override { return address; }
  std::string keyword() override { return key; }
  std::string page_count() override { return pages; }
};

int usage_error(const std::string& message) {
  std::cerr << "varrowen: " << message << "\n" << command_line_usage() << std::flush;
  return static_cast<int>(Outcome::refused);
}

// One command's run as an exit status.
int run_one(Outcome (*command)(CommandContext&), CommandContext& ctx, Console& console) {
  try {
    return static_cast<int>(command(ctx));
  } catch (const TaskEnded&) {
    return static_cast<int>(Outcome::refused);  // an input refused, its message in the pane
  } catch (const std::exception& e) {
    console.clear_status();
    std::cerr << "varrowen: " << e.what() << std::endl;
    return kFailed;
  }
}

int run(const Invocation& invocation, const std::vector<std::string>& addresses) {
  Console console = Console::for_standard_streams();
  const std::filesystem::path output_dir = std::string(kOutputDirName);
  const InterruptWatcher watcher([&console, &output_dir](int) {
    console.silence();
    kill_running_converters();
    remove_unfinished_outputs(output_dir);
  });

  // Settings problems are said on standard error by start_up itself.
  const std::unique_ptr<AppState> app = start_up(std::cerr).app;
  ConsolePane pane(console);
  TypedEntries entries;
  entries.key = invocation.keyword;
  entries.pages = invocation.pages;
  CommandContext ctx(*app, pane, entries);
  ctx.batch.skip_saved = ctx.batch.skip_saved || invocation.skip_saved;
  ctx.batch.book = ctx.batch.book || invocation.book;

  if (invocation.verb == Invocation::Verb::save || invocation.verb == Invocation::Verb::retry) {
    int status = 0;
    for (const std::string& address : addresses) {
      entries.address = address;
      status = std::max(status, run_one(down_1, ctx, console));
    }
    return status;
  }
  std::optional<TerminalProgress> progress;
  if (isatty(STDERR_FILENO) == 1) {
    progress.emplace(console, TerminalProgress::terminal_columns());
    ctx.progress = &*progress;
  }
  return run_one(invocation.verb == Invocation::Verb::search ? seach : down_x, ctx, console);
}

}  // namespace

int run_command_line(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const auto parsed = parse_arguments(args);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return usage_error(error->message);
  const Invocation& invocation = std::get<Invocation>(parsed);
  switch (invocation.verb) {
    case Invocation::Verb::help:
      std::cout << command_line_help() << std::flush;
      return EXIT_SUCCESS;
    case Invocation::Verb::version:
      std::cout << version_line() << std::flush;
      return EXIT_SUCCESS;
    default:
      break;
  }

  // The list is read whole before start-up, so that a refused list changes nothing.
  std::vector<std::string> addresses = invocation.addresses;
  if (invocation.addresses_from_stdin) {
    auto list = read_address_list(std::cin);
    if (const auto* refused = std::get_if<std::string>(&list)) {
      std::cerr << "varrowen: 标准输入：" << *refused << std::endl;
      return static_cast<int>(Outcome::refused);
    }
    addresses = std::move(std::get<std::vector<std::string>>(list));
  }
  // The previous run's failure list, read before start-up deletes it.
  if (invocation.verb == Invocation::Verb::retry) {
    try {
      addresses = addresses_to_retry(std::string(kOutputDirName));
    } catch (const std::exception& e) {
      std::cerr << "varrowen: " << e.what() << std::endl;
      return kFailed;
    }
    if (addresses.empty()) {
      std::cout << kNothingToRetry << std::endl;
      return EXIT_SUCCESS;
    }
  }

  set_echo_enabled(false);  // standard output carries the pane's text alone
  return run(invocation, addresses);
}
