#include "cli/command_line.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/address_list.h"
#include "cli/archive_commands.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/interrupt_watcher.h"
#include "cli/terminal_progress.h"
#include "commands/archive_page_update.h"
#include "commands/batch_save.h"
#include "commands/retry.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"
#include "commands/startup.h"
#include "core/echo.h"
#include "core/program_files.h"
#include "core/settings.h"
#include "core/task_ended.h"
#include "core/verbosity.h"
#include "saver/converter.h"

namespace varrowen {

namespace {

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

// The pane under -q: nothing is printed, but the text since the pane was last cleared is kept
// (its start, up to a bound), so that a refused input's message is still said as the error it
// is.
class QuietPane : public LogPane {
 public:
  void clear() override { text_.clear(); }
  void append(const std::string& text) override {
    text_.append(text, 0, kKept - std::min(kKept, text_.size()));
  }
  void scroll_to_end() override {}
  const std::string& text() const { return text_; }

 private:
  static constexpr std::size_t kKept = 64 * 1024;
  std::string text_;
};

// One command's run as an exit status.
int run_one(Outcome (*command)(CommandContext&), CommandContext& ctx, Console& console,
            const QuietPane* quiet) {
  int status = 0;
  try {
    status = static_cast<int>(command(ctx));
  } catch (const TaskEnded&) {
    status = static_cast<int>(Outcome::refused);  // an input refused, its message in the pane
  } catch (const std::exception& e) {
    console.clear_status();
    std::cerr << "varrowen: " << e.what() << std::endl;
    return kFailed;
  }
  if (quiet != nullptr && status == static_cast<int>(Outcome::refused))
    std::cerr << quiet->text() << std::flush;
  return status;
}

int run(const Invocation& invocation, const std::vector<std::string>& addresses) {
  Console console = Console::for_standard_streams();
  const std::filesystem::path output_dir = std::string(kOutputDirName);
  // The process ends without unwinding the attempt going on: what it made is removed here.
  const auto end_run = [&console, &output_dir] {
    console.silence();
    end_of_program(output_dir);
  };
  const InterruptWatcher watcher([&end_run](int) { end_run(); });
  // `varrowen … | head`: the reader has gone, so the run ends as SIGPIPE would end it, but
  // the way a SIGTERM does.
  console.on_output_closed([&end_run] {
    end_run();
    _exit(ended_by_signal(SIGPIPE));
  });

  // Settings problems are said on standard error by start_up itself.
  const std::unique_ptr<AppState> app = start_up(std::cerr).app;
  const bool quiet = invocation.verbosity == Verbosity::quiet;
  ConsolePane console_pane(console);
  QuietPane quiet_pane;
  LogPane& pane = quiet ? static_cast<LogPane&>(quiet_pane) : console_pane;
  const QuietPane* refusals = quiet ? &quiet_pane : nullptr;
  TypedEntries entries;
  entries.key = invocation.keyword;
  entries.pages = invocation.pages;
  if (invocation.formats) app->engines_setup.formats = *invocation.formats;
  if (invocation.reader) app->engines_setup.reader = *invocation.reader;
  CommandContext ctx(*app, pane, entries);
  ctx.batch.skip_saved = ctx.batch.skip_saved || invocation.skip_saved;
  ctx.batch.book = ctx.batch.book || invocation.book;

  if (invocation.verb == Invocation::Verb::save || invocation.verb == Invocation::Verb::retry) {
    int status = 0;
    bool saved = false;  // a page: the archive page is then made anew, once
    for (const std::string& address : addresses) {
      entries.address = address;
      const int one = run_one(save_typed_page, ctx, console, refusals);
      saved = saved || one == static_cast<int>(Outcome::done);
      status = std::max(status, one);
    }
    if (saved) update_archive_page(app->output_dir(), say_on_standard_error);
    return status;
  }
  std::optional<TerminalProgress> progress;
  if (!quiet && isatty(STDERR_FILENO) == 1) {
    progress.emplace(console, TerminalProgress::terminal_columns());
    ctx.progress = &*progress;
  }
  return run_one(invocation.verb == Invocation::Verb::search ? seach : down_x, ctx, console,
                 refusals);
}

// Works in each folder of -C in turn, as make -C and git -C do.
bool enter_directories(const std::vector<std::string>& directories) {
  for (const std::string& dir : directories) {
    if (chdir(dir.c_str()) != 0) {
      const int error = errno;
      std::cerr << "varrowen: 无法进入目录“" << dir << "”：" << std::strerror(error) << std::endl;
      return false;
    }
  }
  return true;
}

}  // namespace

int run_command_line(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const auto parsed = parse_arguments(args);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return usage_error(error->message);
  const Invocation& invocation = std::get<Invocation>(parsed);
  if (invocation.help || invocation.verb == Invocation::Verb::help) {
    std::cout << command_help(invocation.verb) << std::flush;
    return EXIT_SUCCESS;
  }
  if (invocation.verb == Invocation::Verb::version) {
    std::cout << version_line() << std::flush;
    return EXIT_SUCCESS;
  }
  if (!enter_directories(invocation.directories)) return static_cast<int>(Outcome::refused);
  // The archive's commands save nothing: no start-up, the failure list stays.
  if (invocation.verb == Invocation::Verb::find) return run_find(invocation);
  if (invocation.verb == Invocation::Verb::index) return run_index(invocation);
  // Refused before start-up, which would end the previous run's failure list.
  if (invocation.formats) {
    const Settings settings = load_settings(std::string(kSettingsFileName));
    const std::string problem = formats_engine_problem(*invocation.formats, settings.engine.choice);
    if (!problem.empty()) {
      std::cerr << "varrowen: --format " << problem << "。" << std::endl;
      return static_cast<int>(Outcome::refused);
    }
  }

  // The list is read whole before start-up, so that a refused list changes nothing.
  std::vector<std::string> addresses = invocation.addresses;
  if (invocation.addresses_from_stdin) {
    auto list = read_address_list(STDIN_FILENO);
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
  set_verbosity(invocation.verbosity);
  return run(invocation, addresses);
}

}  // namespace varrowen
