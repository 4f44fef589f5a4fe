// The command line end to end: the real executable against the loopback services, with the
// real converter unless a stand-in is named, compared with what the pane shows when the same
// input runs through the commands.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"
#include "core/echo.h"
#include "running_program.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/search_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Fails every page whose address holds "bad" and saves the rest.
const std::string kFailsBadPages = "case \"$*\" in *bad*) exit 1;; esac\n" + stand_in::kWritesPdf;

// Writes the start of a PDF, says its process id, and sleeps as a hanging conversion would.
constexpr const char* kHangs =
    "for last; do :; done\n"
    "printf '%%PDF-1.4 partial' > \"$last\"\n"
    "echo $$ > \"$(dirname \"$0\")/converter.pid\"\n"
    "exec sleep 60\n";

bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto state = text.find(") ");
  return state != std::string::npos && text[state + 2] == 'Z';  // a zombie has ended
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class CommandLine : public SearchFixture {
 protected:
  CommandLine() {
    set_echo_enabled(false);  // the reference runs in this process would only add noise
    // The executable runs in work/: its settings file points it at the loopback services
    // and makes it trust the test authority; the converter beside it is the one both use.
    const Settings s = search_settings();
    std::ofstream(work.path() / "varrowen.ini")
        << "[search]\nsearch_origin = " << s.search.search_origin
        << "\ncustom_search_base = " << s.search.custom_search_base
        << "\ncustom_search_id = " << s.search.custom_search_id
        << "\ncustom_search_token = " << s.search.custom_search_token
        << "\nblog_domain = " << s.search.blog_domain
        << "\n[network]\nca_bundle = " << server.ca_file() << "\n";
    reset_state();
  }

  void reset_state() {
    start_with(search_settings());
    app->converter.search_dir = work.path();
  }

  void use_converter(const char* script) {
    const fs::path file = work.path() / "wkhtmltopdf";
    fs::remove(file);
    if (script == nullptr) return;  // the real one, from the PATH
    std::ofstream(file) << "#!/bin/sh\n" << script;
    fs::permissions(file, fs::perms::owner_all);
  }

  ProgramResult varrowen(std::vector<std::string> args, const std::string& input = "",
                         const std::vector<std::string>& unset_env = {},
                         bool error_to_terminal = false) {
    args.insert(args.begin(), VARROWEN_EXECUTABLE);
    return run_program(args, work.path(), input, unset_env, error_to_terminal);
  }

  // What the window's pane shows for the same input, run by run (each command clears the
  // pane first), in a fresh run of the program.
  std::string pane_text_for(const std::vector<std::string>& args) {
    reset_state();
    std::string text;
    auto run = [&](Outcome (*command)(CommandContext&)) {
      RecordingPane fresh;
      CommandContext ctx(*app, fresh, entries);
      try {
        command(ctx);
      } catch (const std::exception&) {
        // TaskEnded or a failure: the pane keeps what was written.
      }
      text += fresh.text();
    };
    if (args[0] == "save") {
      for (size_t i = 1; i < args.size(); ++i) {
        entries.address = args[i];
        run(down_1);
      }
    } else {
      type(args[1], args[2]);
      run(args[0] == "search" ? seach : down_x);
    }
    return text;
  }

  void serve_search() {
    serve_page("/good", "Good-CSDN博客");
    serve_page("/second", "第二篇😀-CSDN博客");
    serve_page("/bad", "Bad");
    services.site_pages["1"] = SearchServices::result_page({url("/good")});
    services.custom_json["0"] = SearchServices::block_data({url("/second")});
    services.site_pages["2"] = SearchServices::result_page({"/relative", url("/bad")});
  }
};

TEST_F(CommandLine, PrintsWhatThePaneShowsAndExitsWithTheOutcome) {
  serve_search();
  serve_page("/cut-to-404", "404-CSDN博客");
  serve_page("/titled-404", "404");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* converter;  // nullptr: the real one
    int status;
  } cases[] = {
      {"save", {"save", url("/good")}, nullptr, 0},
      {"save_wrong_address", {"save", url("/titled-404")}, nullptr, 2},
      {"save_404_after_the_cut", {"save", url("/cut-to-404")}, nullptr, 1},
      {"save_given_up", {"save", url("/bad")}, kFailsBadPages.c_str(), 1},
      {"save_several_worst_wins",
       {"save", url("/second"), "127.0.0.1/no-scheme", url("/cut-to-404")},
       nullptr,
       2},
      {"search", {"search", "关键词", "1"}, nullptr, 0},
      {"search_stops_at_unreadable_title", {"search", "k", "2"}, nullptr, 1},
      {"search_nothing_found", {"search", "k", "0"}, nullptr, 0},
      {"search_empty_keyword", {"search", "", "1"}, nullptr, 2},
      {"search_full_width_count", {"search", "k", "１"}, nullptr, 0},
      {"batch_bad_count", {"batch", "k", " 1"}, nullptr, 2},
      {"batch", {"batch", "k", "1"}, nullptr, 0},
      {"batch_page_missed", {"batch", "c++ 中文", "2"}, kFailsBadPages.c_str(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_converter(c.converter);
    const std::string expected = pane_text_for(c.args);
    const ProgramResult result = varrowen(c.args);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, c.status);
    // No terminal: no progress line; only the converter's failed attempts are said there.
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);)
      EXPECT_TRUE(line.starts_with("converter: saving \"Bad.pdf\" failed")) << line;
  }
  EXPECT_TRUE(fs::exists(work.path() / "CSDN" / "Good.pdf"));
  // The executable's run left its own failure list: the batch's one give-up.
  EXPECT_EQ(failure_list_bytes(), "Bad：\r\n" + url("/bad") + "\r\n\r\n");
}

TEST_F(CommandLine, ShowsProgressOnATerminalOutsideThePaneText) {
  serve_search();
  use_converter(stand_in::kWritesPdf.c_str());
  for (const char* command : {"search", "batch"}) {
    SCOPED_TRACE(command);
    const std::string expected = pane_text_for({command, "k", "1"});
    const ProgramResult result = varrowen({command, "k", "1"}, "", {}, true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_NE(result.err.find("\r2/2  00:0"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("第二篇[grinning_face]"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("\r\x1b[K")) << result.err;  // taken off at the end
  }
}

TEST_F(CommandLine, ReadsAddressesFromStandardInput) {
  serve_page("/one", "One");
  serve_page("/two", "Two");
  use_converter(stand_in::kWritesPdf.c_str());
  const ProgramResult result =
      varrowen({"save", "-"}, url("/one") + "\r\n\n \t\n" + url("/two") + "\nno-scheme");
  EXPECT_EQ(result.out, pane_text_for({"save", url("/one"), url("/two"), "no-scheme"}));
  EXPECT_EQ(result.status, 2);

  const ProgramResult too_long = varrowen({"save", "-"}, std::string(9000, 'x') + "\n");
  EXPECT_EQ(too_long.status, 2);
  EXPECT_EQ(too_long.out, "");
  EXPECT_NE(too_long.err.find("第1行"), std::string::npos) << too_long.err;
}

TEST_F(CommandLine, AFailureNoCommandHandlesEndsWithThreeAndItsReason) {
  services.send_cookie = false;  // the custom search cannot be asked
  const ProgramResult result = varrowen({"batch", "k", "1"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("JSESSIONID"), std::string::npos) << result.err;
}

TEST_F(CommandLine, SavesWithoutADisplay) {
  use_converter(nullptr);
  const ProgramResult result = varrowen({"save", serve_page("/page", "无显示")}, "", kNoDisplay);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "开始下载：无显示\n****转存【无显示】成功。\n");
  EXPECT_TRUE(read_output("无显示.pdf").starts_with("%PDF-"));
}

TEST_F(CommandLine, ASignalEndsTheRunAsClosingTheWindowDoes) {
  use_converter(kHangs);
  const std::string page = serve_page("/slow", "Slow");
  const fs::path pid_file = work.path() / "converter.pid";
  struct Case {
    const char* name;
    int signal;
    int status;
  } cases[] = {{"sigterm", SIGTERM, 143}, {"sigint", SIGINT, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pid_file);
    RunningProgram program({VARROWEN_EXECUTABLE, "save", page}, work.path());
    ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file); }, 60s));
    pid_t converter = 0;
    ASSERT_TRUE(wait_until([&] { return bool(std::ifstream(pid_file) >> converter); }, 10s));
    program.send(c.signal);
    const ProgramResult result = program.wait(30s);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "开始下载：Slow\n");  // no failed attempt reported on the way out
    EXPECT_TRUE(wait_until([&] { return process_gone(converter); }, 10s));
    EXPECT_TRUE(fs::is_empty(work.path() / "CSDN"));  // no PDF, whole or partial
  }
}

// The processes whose command line names `needle` (the browser's profile folder).
std::vector<pid_t> processes_naming(const std::string& needle) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline");
    const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.find(needle) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Under Chromium too: no browser process, no profile folder and no file is left.
TEST_F(CommandLine, ASignalLeavesNoBrowserNorItsProfile) {
  TempDir tmp;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  std::ofstream(work.path() / "varrowen.ini", std::ios::app) << "[pdf]\nengine = chromium\n";
  // The first two requests read the title (the command's check, then the saver's); the
  // browser's is held until the test is done.
  auto asked = std::make_shared<std::atomic<int>>(0);
  auto release = std::make_shared<std::atomic<bool>>(false);
  server.serve("/held", [asked, release](const RecordedRequest&) {
    FixtureReply reply;
    reply.body = "<html><head><title>Held</title></head><body>held</body></html>";
    if (asked->fetch_add(1) >= 2) {
      for (int i = 0; i < 600 && !*release; ++i) std::this_thread::sleep_for(100ms);
    }
    return reply;
  });
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { *flag = true; }
  } released{release};

  RunningProgram program({VARROWEN_EXECUTABLE, "save", url("/held")}, work.path());
  ASSERT_TRUE(wait_until([&] { return *asked >= 3; }, 120s)) << "the browser asks for the page";
  // The browser keeps files of its own in the temporary folder too.
  std::set<std::string> profiles;
  for (const std::string& name : names_in(tmp.path()))
    if (name.starts_with("varrowen-browser-")) profiles.insert(name);
  ASSERT_EQ(profiles.size(), 1u);
  const std::string profile = (tmp.path() / *profiles.begin()).string();
  const std::vector<pid_t> browser = processes_naming(profile);
  ASSERT_FALSE(browser.empty());
  program.send(SIGINT);
  const ProgramResult result = program.wait(30s);

  EXPECT_EQ(result.status, 130);
  for (const pid_t pid : browser)
    EXPECT_TRUE(wait_until([&] { return process_gone(pid); }, 10s)) << pid;
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_TRUE(fs::is_empty(work.path() / "CSDN"));
}

TEST(CommandLineUsage, RefusesWhatItDoesNotKnowWithTheUsage) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"unknown_command", {"frob"}},
      {"save_without_address", {"save"}},
      {"dash_among_addresses", {"save", "-", "https://127.0.0.1/"}},
      {"search_one_argument", {"search", "k"}},
      {"batch_three_arguments", {"batch", "k", "1", "2"}},
      {"help_with_argument", {"--help", "save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VARROWEN_EXECUTABLE);
    const ProgramResult result = run_program(argv, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("varrowen: ")) << result.err;
    const auto first_line_end = result.err.find('\n');
    EXPECT_EQ(result.err.substr(first_line_end + 1, 9), "用法：");
  }
  EXPECT_FALSE(fs::exists(dir.path() / "CSDN"));  // refused before start-up
}

TEST(CommandLineUsage, HelpAndVersion) {
  TempDir dir;
  const ProgramResult help = run_program({VARROWEN_EXECUTABLE, "--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  for (const char* example : {"varrowen save https://", "varrowen search \"", "varrowen batch \""})
    EXPECT_NE(help.out.find(example), std::string::npos) << example;
  const ProgramResult version = run_program({VARROWEN_EXECUTABLE, "--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Varrowen V1.0\n");
}

}  // namespace
