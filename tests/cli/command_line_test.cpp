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
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "archive/archive_index.h"
#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"
#include "core/echo.h"
#include "core/program_files.h"
#include "engine/page_engines.h"
#include "fixture_archive.h"
#include "formats/front_matter.h"
#include "running_program.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/html_document.h"
#include "support/pdf_reading.h"
#include "support/png_image.h"
#include "support/search_fixture.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Fails every page whose address holds "bad" and saves the rest.
const std::string kFailsBadPages = "case \"$*\" in *bad*) exit 1;; esac\n" + stand_in::kWritesPdf;

// Writes the start of a PDF and says its process id, then hangs as a conversion can, until
// the file "go" appears beside it (a minute at most); then fails.
constexpr const char* kHangs =
    "for last; do :; done\n"
    "here=$(dirname \"$0\")\n"
    "printf '%%PDF-1.4 partial' > \"$last\"\n"
    "echo $$ > \"$here/converter.pid\"\n"
    "i=0; while [ ! -e \"$here/go\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
    "exit 1\n";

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
    app->engines_setup.search_dir = work.path();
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
                         ErrorStream error = ErrorStream::pipe) {
    args.insert(args.begin(), VARROWEN_EXECUTABLE);
    return run_program(args, work.path(), input, unset_env, error);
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

// Standard output is the pane's text (none with -q); standard error holds one line for each
// page given up (one for each failed attempt with -v), and with -q a refused input's message.
TEST_F(CommandLine, PrintsWhatThePaneShowsAndExitsWithTheOutcome) {
  serve_search();
  serve_page("/cut-to-404", "404-CSDN博客");
  serve_page("/titled-404", "404");
  enum Print { pane_text, quiet };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* converter = nullptr;  // nullptr: the real one
    int status;
    int failure_lines = 0;                // 'converter: saving "Bad.pdf" failed' on standard error
    Print print = pane_text;              // quiet: nothing on standard output
    std::vector<std::string> typed = {};  // what the entries hold, when not `args`
  } cases[] = {
      {.name = "save", .args = {"save", url("/good")}, .status = 0},
      {.name = "save_wrong_address", .args = {"save", url("/titled-404")}, .status = 2},
      {.name = "save_404_after_the_cut", .args = {"save", url("/cut-to-404")}, .status = 1},
      {.name = "save_given_up",
       .args = {"save", url("/bad")},
       .converter = kFailsBadPages.c_str(),
       .status = 1,
       .failure_lines = 1},
      {.name = "save_given_up_verbose",
       .args = {"save", "-v", url("/bad")},
       .converter = kFailsBadPages.c_str(),
       .status = 1,
       .failure_lines = 3,
       .typed = {"save", url("/bad")}},
      {.name = "save_given_up_quiet",
       .args = {"-q", "save", url("/bad")},
       .converter = kFailsBadPages.c_str(),
       .status = 1,
       .failure_lines = 1,
       .print = quiet,
       .typed = {"save", url("/bad")}},
      {.name = "save_several_worst_wins",
       .args = {"save", url("/second"), "127.0.0.1/no-scheme", url("/cut-to-404")},
       .status = 2},
      {.name = "help_after_dashes_is_an_address",
       .args = {"save", "--", "--help"},
       .status = 2,
       .typed = {"save", "--help"}},
      {.name = "search", .args = {"search", "关键词", "1"}, .status = 0},
      {.name = "search_quiet",
       .args = {"--quiet", "search", "关键词", "1"},
       .status = 0,
       .print = quiet,
       .typed = {"search", "关键词", "1"}},
      {.name = "search_stops_at_unreadable_title", .args = {"search", "k", "2"}, .status = 1},
      {.name = "search_nothing_found", .args = {"search", "k", "0"}, .status = 0},
      {.name = "search_empty_keyword", .args = {"search", "", "1"}, .status = 2},
      {.name = "search_empty_keyword_quiet",
       .args = {"search", "", "1", "-q"},
       .status = 2,
       .print = quiet,
       .typed = {"search", "", "1"}},
      {.name = "search_full_width_count", .args = {"search", "k", "１"}, .status = 0},
      {.name = "search_keyword_after_dashes",
       .args = {"search", "--", "-k", "1"},
       .status = 0,
       .typed = {"search", "-k", "1"}},
      {.name = "batch_bad_count", .args = {"batch", "k", " 1"}, .status = 2},
      {.name = "batch", .args = {"batch", "k", "1"}, .status = 0},
      {.name = "batch_page_missed",
       .args = {"batch", "c++ 中文", "2"},
       .converter = kFailsBadPages.c_str(),
       .status = 1,
       .failure_lines = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_converter(c.converter);
    const std::string expected = pane_text_for(c.typed.empty() ? c.args : c.typed);
    const ProgramResult result = varrowen(c.args);
    EXPECT_EQ(result.out, c.print == quiet ? "" : expected);
    EXPECT_EQ(result.status, c.status);
    if (c.print == quiet && c.status == 2) {
      EXPECT_EQ(result.err, expected);  // the refusal's message, as the pane has it
      continue;
    }
    // No terminal: no progress line; only the converter's failures are said there.
    std::istringstream err(result.err);
    int lines = 0;
    for (std::string line; std::getline(err, line); ++lines)
      EXPECT_TRUE(line.starts_with("converter: saving \"Bad.pdf\" failed")) << line;
    EXPECT_EQ(lines, c.failure_lines) << result.err;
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
    const ProgramResult result = varrowen({command, "k", "1"}, "", {}, ErrorStream::terminal);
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

TEST_F(CommandLine, RefusesStandardInputItCannotReadOrAddressesThatAreNotUtf8) {
  // A folder as standard input: reading it fails, and says why.
  const ProgramResult folder = run_program(
      {"/bin/sh", "-c", "exec \"$0\" save - < \"$1\"", VARROWEN_EXECUTABLE, work.path().string()},
      work.path());
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "varrowen: 标准输入：无法读取（Is a directory）。\n");

  // An address with a byte that is not UTF-8 is a wrong address, shown as the window would
  // show it, and nothing is fetched.
  serve_page("/one", "One");
  use_converter(stand_in::kWritesPdf.c_str());
  const ProgramResult invalid = varrowen({"save", "-"}, url("/one\xFF") + "\n" + url("/one"));
  EXPECT_EQ(invalid.status, 2);
  EXPECT_EQ(invalid.out,
            url("/one\xEF\xBF\xBD") +
                "\n您输入的不正确的网址，请重新输入。\n开始下载：One\n****转存【One】成功。\n");
  for (const RecordedRequest& request : server.requests()) EXPECT_EQ(request.path, "/one");
}

// Two runs in one folder: a save, and a refused search, started while a batch works there
// leave the batch's failure list in place; the save's record joins the batch's records.
TEST_F(CommandLine, ARunStartedDuringABatchKeepsTheBatchsFailureList) {
  serve_page("/bad-1", "Bad 1");
  serve_page("/bad-held", "Bad held");
  serve_page("/bad-2", "Bad 2");
  // Fails every page; its first attempt at the held page waits until the test lets it go.
  use_converter(
      "dir=$(dirname \"$0\")\n"
      "case \"$*\" in *held*)\n"
      "  touch \"$dir/holding\"\n"
      "  i=0; while [ ! -e \"$dir/go\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done;;\n"
      "esac\n"
      "exit 1\n");
  services.site_pages["1"] = SearchServices::result_page({url("/bad-1"), url("/bad-held")});
  RunningProgram batch({VARROWEN_EXECUTABLE, "batch", "k", "1"}, work.path());
  // Once the held page is being converted, the batch has given up its first page.
  ASSERT_TRUE(wait_until([&] { return fs::exists(work.path() / "holding"); }, 60s));
  const std::string first_record = "Bad 1：\r\n" + url("/bad-1") + "\r\n\r\n";
  EXPECT_EQ(failure_list_bytes(), first_record);

  const ProgramResult save = varrowen({"save", url("/bad-2")});
  const ProgramResult refused = varrowen({"search", "", "1"});
  std::ofstream(work.path() / "go").put('\n');
  const ProgramResult batched = batch.wait(120s);

  EXPECT_EQ(save.status, 1);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(batched.status, 1);
  EXPECT_NE(batched.out.find("共有【2】个网页未下载成功"), std::string::npos) << batched.out;
  EXPECT_EQ(failure_list_bytes(), first_record + "Bad 2：\r\n" + url("/bad-2") +
                                      "\r\n\r\nBad held：\r\n" + url("/bad-held") + "\r\n\r\n");

  // With no run left in the folder, the next run starts a new list.
  EXPECT_EQ(varrowen({"search", "", "1"}).status, 2);
  EXPECT_FALSE(fs::exists(work.path() / "CSDN" / "未下载成功的网页.txt"));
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

// A signal, or a standard output closed by its reader, ends the run with the converter killed
// and nothing of the attempt left behind: no PDF, whole or partial, in CSDN/, no style file in
// the temporary folder.
TEST_F(CommandLine, ASignalOrAClosedOutputEndsTheRunAsClosingTheWindowDoes) {
  use_converter(kHangs);
  const std::string page = serve_page("/slow", "Slow");
  const fs::path pid_file = work.path() / "converter.pid";
  TempDir tmp;
  const EnvOverride private_tmp("TMPDIR", tmp.path().string());
  struct Case {
    const char* name;
    int signal;  // 0: the reader closes standard output instead
    int status;
    std::string out;
  } cases[] = {
      {"sigterm", SIGTERM, 143, "开始下载：Slow\n"},  // no failed attempt reported on the way out
      {"sigint", SIGINT, 130, "开始下载：Slow\n"},
      // `varrowen -v save … 2>&1 | head -n 1`: the attempt's line meets the closed pipe while
      // its files are still there, the pane's next line ends the run.
      {"closed_pipe", 0, 141, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pid_file);
    fs::remove(work.path() / "go");
    RunningProgram program({VARROWEN_EXECUTABLE, "-v", "save", page}, work.path(), "", {},
                           c.signal == 0 ? ErrorStream::output : ErrorStream::pipe);
    ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file); }, 60s));
    pid_t converter = 0;
    ASSERT_TRUE(wait_until([&] { return bool(std::ifstream(pid_file) >> converter); }, 10s));
    EXPECT_FALSE(names_in(tmp.path()).empty()) << "the attempt's style file";
    if (c.signal != 0) {
      program.send(c.signal);
    } else {
      program.close_output();
      std::ofstream(work.path() / "go");
    }
    const ProgramResult result = program.wait(30s);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(wait_until([&] { return process_gone(converter); }, 10s));
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{});
    // No PDF, whole or partial: only the lock file every run leaves.
    EXPECT_EQ(names_in(work.path() / "CSDN"), std::set<std::string>{".varrowen.lock"});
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
  // No PDF, whole or partial: only the lock file every run leaves.
  EXPECT_EQ(names_in(work.path() / "CSDN"), std::set<std::string>{".varrowen.lock"});
}

// The pages the previous run gave up are saved again as save saves them; what still fails is
// in the new list, and with nothing to retry the command says so.
TEST_F(CommandLine, RetrySavesWhatThePreviousRunGaveUp) {
  const std::string page = serve_page("/flaky", "Flaky");
  const std::string record = "Flaky：\r\n" + page + "\r\n\r\n";
  use_converter(stand_in::kAlwaysFails.c_str());
  EXPECT_EQ(varrowen({"save", page}).status, 1);
  ASSERT_EQ(failure_list_bytes(), record);
  const ProgramResult still = varrowen({"retry"});
  EXPECT_EQ(still.status, 1);
  EXPECT_EQ(still.out,
            "开始下载：Flaky\n"
            "---------第1次下载【Flaky】出错，尝试再次下载。\n"
            "---------第2次下载【Flaky】出错，尝试再次下载。\n"
            "---------第3次下载【Flaky】出错，尝试再次下载。\n"
            "------------------3次下载失败，放弃下载。\n");
  EXPECT_EQ(failure_list_bytes(), record);  // the new run's own list

  use_converter(nullptr);
  const ProgramResult retried = varrowen({"retry"});
  EXPECT_EQ(retried.status, 0) << retried.err;
  EXPECT_EQ(retried.out, "开始下载：Flaky\n****转存【Flaky】成功。\n");
  EXPECT_TRUE(output_exists("Flaky.pdf"));
  EXPECT_FALSE(fs::exists(app->failures.file()));

  for (const char* list : {"none", ""}) {
    SCOPED_TRACE(list);
    if (std::string(list) != "none") write_file(app->failures.file(), list);
    const ProgramResult nothing = varrowen({"retry"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "========没有需要重试的网页========\n");
  }
}

// A batch run again with --skip-saved asks the site for no page the first run saved, and
// --book binds the batch's pages, skipped ones included, into one PDF.
TEST_F(CommandLine, BatchSkipsWhatIsSavedAndBindsABook) {
  serve_search();
  use_converter(stand_in::kWritesPdf.c_str());
  EXPECT_EQ(varrowen({"batch", "--skip-saved", "k", "1"}).status, 0);
  const std::size_t before = server.requests().size();
  const ProgramResult again = varrowen({"batch", "--book", "--skip-saved", "k", "1"});
  EXPECT_EQ(again.status, 0) << again.err;
  const auto requests = server.requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    EXPECT_NE(requests[i].path, "/good");
    EXPECT_NE(requests[i].path, "/second");
  }
  EXPECT_NE(again.out.find(
                "1:****【Good】已转存，跳过。\n2:****【第二篇[grinning_face]】已转存，跳过。\n"),
            std::string::npos)
      << again.out;
  EXPECT_TRUE(
      again.out.ends_with("========合集“k（合集）.pdf”已保存：【2】个网页，共2页。========\n"))
      << again.out;
  EXPECT_TRUE(output_exists("k（合集）.pdf"));
}

// Every format asked for comes from the one load through Chromium ("auto" takes it for them,
// though wkhtmltopdf is there): the Markdown's code is the page's, its image the very bytes the
// server sent, kept beside it, and its front matter agrees with the PDF; the one-file HTML
// holds the image itself.
TEST_F(CommandLine, SavesEveryFormatAskedForFromOneLoad) {
  const std::string code = "int main() {\n\tif (a && b)\n\t\treturn 1;\n\n    return 0;\n}";
  const std::string png = solid_png(40, 30);
  server.serve("/img/pic", FixtureReply{200, png, "image/png", {}});
  server.serve("/article",
               FixtureReply{200,
                            "<html><head><title>Tools &amp; Tricks</title></head><body>"
                            "<h1>Tools &amp; Tricks</h1><p>Before the code.</p>"
                            "<pre><code class=\"language-cpp\">int main() {\n\tif (a &amp;&amp; "
                            "b)\n\t\treturn 1;\n\n    return 0;\n}</code></pre>"
                            "<p><img src=\"/img/pic\" alt=\"picture\"></p></body></html>",
                            "text/html; charset=utf-8",
                            {}});
  const std::string page = url("/article");
  const ProgramResult result = varrowen({"save", "--format", "pdf,markdown,html", page});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "开始下载：Tools & Tricks\n****转存【Tools & Tricks】成功。\n");

  const fs::path out = work.path() / "CSDN";
  std::map<std::string, fs::path> by_extension;
  for (const auto& entry : fs::directory_iterator(out))
    by_extension[entry.path().extension().string()] = entry.path();
  ASSERT_TRUE(by_extension.count(".pdf") && by_extension.count(".md") &&
              by_extension.count(".html") && by_extension.count(".assets"));
  const std::string stem = by_extension[".pdf"].stem().string();
  EXPECT_EQ(by_extension[".md"].stem().string(), stem);
  EXPECT_EQ(by_extension[".html"].stem().string(), stem);

  const std::string markdown = file_bytes(by_extension[".md"]);
  const auto info = pdf_info(by_extension[".pdf"]);
  EXPECT_TRUE(markdown.starts_with("---\n")) << markdown;
  EXPECT_NE(markdown.find("\ntitle: " + yaml_quoted(info.at("Title")) + "\n"), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("\nsource: " + yaml_quoted(page) + "\n"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("\n" + code + "\n```"), std::string::npos) << markdown;
  EXPECT_EQ(markdown.find(url("/img/pic")), std::string::npos) << markdown;
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(by_extension[".assets"]))
    images.push_back(entry.path());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(file_bytes(images[0]), png);
  EXPECT_NE(markdown.find(images[0].filename().string()), std::string::npos) << markdown;

  const std::string html = file_bytes(by_extension[".html"]);
  EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(html.find(url("/img/pic")), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// A folder as the program finds it: an earlier run's PDF and failure list, and settings.
class UntouchedFolder {
 public:
  explicit UntouchedFolder(const std::string& settings = "[pdf]\nclean = off\n") {
    fs::create_directory(dir_.path() / "CSDN");
    write_file(dir_.path() / "CSDN" / "未下载成功的网页.txt", "earlier：\r\nhttps://x/\r\n\r\n");
    write_file(dir_.path() / "CSDN" / "earlier.pdf", "%PDF-1.4");
    write_file(dir_.path() / "varrowen.ini", settings);
    before_ = contents();
  }
  const fs::path& path() const { return dir_.path(); }
  bool unchanged() const { return contents() == before_; }

 private:
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
      files[entry.path().string()] = entry.is_regular_file() ? file_bytes(entry.path()) : "";
    return files;
  }

  TempDir dir_;
  std::map<std::string, std::string> before_;
};

// The arguments are read whole before start-up: a usage error changes no file.
TEST(CommandLineUsage, RefusesWhatItDoesNotKnowWithTheUsage) {
  UntouchedFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"unknown_command", {"frob"}},
      {"unknown_command_asking_help", {"frob", "--help"}},
      {"only_options", {"-q"}},
      {"unknown_option", {"save", "-x", "https://127.0.0.1/"}},
      {"directory_missing", {"save", "https://127.0.0.1/", "-C"}},
      {"quiet_and_verbose", {"-q", "-v", "search", "k", "1"}},
      {"save_without_address", {"save"}},
      {"dash_among_addresses", {"save", "-", "https://127.0.0.1/"}},
      {"search_one_argument", {"search", "k"}},
      {"batch_three_arguments", {"batch", "k", "1", "2"}},
      {"version_with_argument", {"--version", "save"}},
      {"retry_with_argument", {"retry", "x"}},
      {"batch_option_on_search", {"search", "--skip-saved", "k", "1"}},
      {"unknown_format", {"save", "--format", "pdf,docx", "https://127.0.0.1/"}},
      {"empty_format_list", {"save", "--format=", "https://127.0.0.1/"}},
      {"format_list_missing", {"save", "https://127.0.0.1/", "--format"}},
      {"format_on_search", {"search", "--format=pdf", "k", "1"}},
      {"unknown_reader_view", {"save", "--reader", "articles", "https://127.0.0.1/"}},
      {"reader_view_missing", {"save", "https://127.0.0.1/", "--reader"}},
      {"reader_view_on_search", {"search", "--reader=whole", "k", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VARROWEN_EXECUTABLE);
    const ProgramResult result = run_program(argv, folder.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("varrowen: ")) << result.err;
    const auto first_line_end = result.err.find('\n');
    EXPECT_EQ(result.err.substr(first_line_end + 1, 9), "用法：");
    EXPECT_TRUE(folder.unchanged());
  }
}

// Formats the engine asked for cannot make are refused before start-up, so the previous run's
// failure list is still there for a retry that asks for what it can.
TEST(CommandLineUsage, RefusesFormatsTheEngineCannotMake) {
  UntouchedFolder folder("[pdf]\nengine = wkhtmltopdf\n");
  const std::vector<std::string> cases[] = {
      {"retry", "--format", "pdf,markdown"},
      {"save", "--format=html", "https://127.0.0.1/"},
      {"batch", "--format", "epub", "k", "1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), VARROWEN_EXECUTABLE);
    const ProgramResult result = run_program(argv, folder.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("varrowen: --format ")) << result.err;
    EXPECT_NE(result.err.find("engine = wkhtmltopdf"), std::string::npos) << result.err;
    EXPECT_TRUE(folder.unchanged());
  }
}

// Help, general or of one command, wherever --help stands before "--", and changes no file. It
// names the program's files, the attempts a page gets and the exit statuses as they are.
TEST(CommandLineUsage, HelpAndVersion) {
  UntouchedFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> shows;
  } cases[] = {
      {"general",
       {"--help"},
       {"varrowen save https://", "varrowen search \"", "-C 目录", "-q, --quiet", "141",
        "--format 列表", "使用其中的“CSDN”文件夹和 varrowen.ini", "下的“CSDN”文件夹中",
        "“未下载成功的网页.txt”；设置读自同一目录下的 varrowen.ini", "\n  0  全部网页已转存",
        "\n  1  有网页未转存（三次下载失败", "\n  2  用法错误", "\n  3  任务因其他故障中止",
        "\n  130/143  被 Ctrl-C（SIGINT）或 SIGTERM 中断", "\n  141  标准输出被关闭"}},
      {"save",
       {"save", "--help"},
       {"用法：varrowen [选项] save 网址…", "save -", "转存为“CSDN/标题.pdf”",
        "最多尝试三次，三次都失败的记入“CSDN/未下载成功的网页.txt”",
        "退出状态：0 全部转存；1 有网页未转存；2 网址不正确"}},
      {"save_with_address", {"save", "https://127.0.0.1/", "-h"}, {"用法：varrowen [选项] save"}},
      {"search",
       {"-h", "search"},
       {"用法：varrowen [选项] search 关键词 页数", "-- -O2",
        "退出状态：0 全部标题已列出；1 有标题无法读取；2 关键词或页数不正确；3 搜索服务故障"}},
      {"batch_elsewhere",
       {"-C", "/nonexistent", "batch", "--help"},
       {"用法：varrowen [选项] batch", "最多尝试三次，三次都失败的记入“CSDN/未下载成功的网页.txt”",
        "跳过“CSDN”中已有PDF",
        "退出状态：0 全部转存；1 有网页未转存或合集未能制作；2 关键词或页数不正确；\n3 "
        "搜索服务故障"}},
      {"retry",
       {"retry", "--help"},
       {"用法：varrowen [选项] retry", "记在“CSDN/未下载成功的网页.txt”中", "以 0 退出",
        "退出状态：0 全部转存（或没有需要重试的网页）；1 有网页未转存"}},
      {"version", {"--version"}, {"Varrowen V1.0\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VARROWEN_EXECUTABLE);
    const ProgramResult result = run_program(argv, folder.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string& text : c.shows)
      EXPECT_NE(result.out.find(text), std::string::npos) << text;
    EXPECT_TRUE(folder.unchanged());
  }
}

// -C DIR: the run uses DIR's settings and output folder, and the working directory is left
// alone; a DIR that cannot be entered is refused before start-up.
TEST_F(CommandLine, WorksInTheFolderGivenWithDashC) {
  use_converter(stand_in::kWritesPdf.c_str());
  const std::string page = serve_page("/elsewhere", "Elsewhere");
  UntouchedFolder cwd;
  const ProgramResult saved =
      run_program({VARROWEN_EXECUTABLE, "save", page, "-C", work.path().string()}, cwd.path());
  EXPECT_EQ(saved.status, 0) << saved.err;  // the page's title needs the settings' authority
  EXPECT_EQ(read_output("Elsewhere.pdf").substr(0, 5), "%PDF-");
  EXPECT_TRUE(cwd.unchanged());

  fs::remove(work.path() / "CSDN" / "Elsewhere.pdf");
  const ProgramResult refused = run_program(
      {VARROWEN_EXECUTABLE, "-C", (work.path() / "missing").string(), "save", page}, cwd.path());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("missing"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(work.path() / "CSDN" / "Elsewhere.pdf"));
  EXPECT_TRUE(cwd.unchanged());
}

// find and index through the executable, on the fixture archive saved by an earlier version
// (no index): results best first with their files as paths, the matches marked off a
// terminal, JSON lines, the limit, the exit statuses, and the failure list left alone.
TEST_F(CommandLine, FindAndIndexTheFolder) {
  const fs::path output = work.path() / "CSDN";
  fs::create_directories(output);
  for (const FixturePage& page : fixture_pages()) write_fixture_page(output, page);
  write_file(output / std::string(kFailureListName), "Bad：\r\nhttps://example.com/\r\n\r\n");

  const ProgramResult found = varrowen({"find", "nginx"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.err, "");
  EXPECT_TRUE(
      found.out.starts_with("1. Nginx rewrite rules explained\n   2025-11-02 08:00  "
                            "www.example.com\n   " +
                            (output / "nginx.md").string() + "\n"))
      << found.out;
  EXPECT_NE(found.out.find("**Nginx**"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("\n2. Nginx 重写规则\n"), std::string::npos) << found.out;

  const ProgramResult json = varrowen({"find", "--json", "--limit", "1", "调度器"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
  const auto line = nlohmann::json::parse(json.out);
  EXPECT_EQ(line["title"], "Linux 内核调度器详解");
  EXPECT_EQ(line["site"], "blog.csdn.net");
  EXPECT_EQ(line["saved"], "2026-03-16T10:00:00+08:00");
  EXPECT_EQ(line["files"], nlohmann::json::array({(output / "scheduler.md").string(),
                                                  (output / "scheduler.html").string()}));
  EXPECT_NE(line["matches"].dump().find("调度器"), std::string::npos) << json.out;

  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // a part of standard error
  } cases[] = {
      {"none_found", {"find", "不存在的词"}, 1, "没有找到匹配的网页。\n", ""},
      {"none_found_json", {"find", "--json", "不存在的词"}, 1, "", ""},
      {"words_joined", {"find", "quick", "brown"}, 0, "1. ", ""},
      {"excluded_after_dashes", {"find", "fox", "--", "-lazy"}, 0, "1. Brown and quick\n", ""},
      {"quiet", {"-q", "find", "nginx"}, 0, "", ""},
      {"bad_date", {"find", "after:2026-1-1", "nginx"}, 2, "", "YYYY-MM-DD"},
      {"nothing_to_look_for", {"find", "*"}, 2, "", "没有要查找的词"},
      {"no_words", {"find"}, 2, "", "find 需要要查找的词"},
      {"bad_limit", {"find", "--limit", "0", "nginx"}, 2, "", "--limit"},
      {"limit_elsewhere", {"--limit=3", "index"}, 2, "", "只用于 find"},
      {"index_arguments", {"index", "x"}, 2, "", "index 不带参数"},
      {"help", {"find", "--help"}, 0, "用法：varrowen [选项] find", ""},
      {"index_help", {"index", "--help"}, 0, "用法：varrowen [选项] index", ""},
      {"index", {"index"}, 0, "已为“CSDN”中的【30】个网页建立索引。\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = varrowen(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
    if (c.out.empty()) {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
  EXPECT_TRUE(fs::exists(output / std::string(kFailureListName)));

  // A damaged index: said once, set aside, built again; the query is answered.
  write_file(output / std::string(kIndexFileName), std::string(4096, 'x'));
  const ProgramResult damaged = varrowen({"find", "鲁迅"});
  EXPECT_EQ(damaged.status, 0);
  EXPECT_NE(damaged.err.find("已损坏"), std::string::npos) << damaged.err;
  EXPECT_NE(damaged.out.find("鲁迅的青年时代"), std::string::npos) << damaged.out;

  // Files deleted: gone from the results at the next find, and from the index.
  fs::remove(output / "luxun.md");
  EXPECT_EQ(varrowen({"find", "鲁迅"}).status, 1);
  const ProgramResult indexed = varrowen({"index"});
  EXPECT_EQ(indexed.out, "已为“CSDN”中的【29】个网页建立索引。\n");
}

// A batch killed at a random moment, twenty times in one folder: the index opens whole each
// time, and every page whose PDF is there is found, by the title its PDF records; those whose
// PDF is not are not.
TEST_F(CommandLine, ABatchKilledAtAnyMomentLeavesTheIndexWholeAndItsSavedPagesFound) {
  constexpr int kPages = 5;
  std::vector<std::string> addresses;
  for (int k = 1; k <= kPages; ++k)
    addresses.push_back(
        serve_page("/kill-" + std::to_string(k),
                   "killpage" + std::to_string(k) + " 第" + std::to_string(k) + "篇"));
  services.site_pages["1"] = SearchServices::result_page(addresses);
  use_converter(stand_in::kWritesPdf.c_str());
  const fs::path output = work.path() / "CSDN";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment_ms(0, 4000);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::error_code ignored;
    for (int k = 1; k <= kPages; ++k)
      fs::remove(output / ("killpage" + std::to_string(k) + " 第" + std::to_string(k) + "篇.pdf"),
                 ignored);
    {
      RunningProgram batch({VARROWEN_EXECUTABLE, "batch", "k", "1"}, work.path());
      std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
      batch.send(SIGKILL);
      batch.wait(60s);
    }
    for (int k = 1; k <= kPages; ++k) {
      const std::string stem = "killpage" + std::to_string(k) + " 第" + std::to_string(k) + "篇";
      const ProgramResult result = varrowen({"find", "--json", "killpage" + std::to_string(k)});
      EXPECT_EQ(result.err, "");
      if (fs::exists(output / (stem + ".pdf"))) {
        EXPECT_EQ(result.status, 0) << stem;
        EXPECT_NE(result.out.find("\"title\":\"" + stem + "\""), std::string::npos) << result.out;
      } else {
        EXPECT_EQ(result.status, 1) << stem << result.out;
      }
    }
  }
}

// Two batches in one folder at once: each page of both is in the index when they are done.
TEST_F(CommandLine, TwoBatchesInOneFolderBothGetTheirPagesIn) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int k = 1; k <= 3; ++k) {
    first.push_back(serve_page("/one-" + std::to_string(k), "firstbatch" + std::to_string(k)));
    second.push_back(serve_page("/two-" + std::to_string(k), "secondbatch" + std::to_string(k)));
  }
  services.site_pages["1"] = SearchServices::result_page(first);
  services.site_pages["2"] = SearchServices::result_page(second);
  use_converter(stand_in::kWritesPdf.c_str());
  // The second asks for two result pages; its first is the first batch's.
  RunningProgram one({VARROWEN_EXECUTABLE, "batch", "k", "1"}, work.path());
  RunningProgram two({VARROWEN_EXECUTABLE, "batch", "k", "2"}, work.path());
  EXPECT_EQ(one.wait(120s).status, 0);
  EXPECT_EQ(two.wait(120s).status, 0);
  // The saves put them in, before any find read the folder.
  ArchiveIndex index(work.path() / "CSDN", nullptr);
  std::vector<std::string> stems = index.stems();
  std::sort(stems.begin(), stems.end());
  EXPECT_EQ(stems, (std::vector<std::string>{"firstbatch1", "firstbatch2", "firstbatch3",
                                             "secondbatch1", "secondbatch2", "secondbatch3"}));
}

// The archive page's rows, top to bottom: each page's title and the files its links lead to,
// as names in the output folder.
struct ArchiveRow {
  std::string title;
  std::vector<std::string> files;
  bool operator==(const ArchiveRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ArchiveRow& row) {
  out << row.title << " [";
  for (const std::string& file : row.files) out << " " << file;
  return out << " ]";
}

std::vector<ArchiveRow> archive_rows(const fs::path& output) {
  const HtmlDocument page(file_bytes(output / std::string(kArchivePageName)));
  const std::vector<std::string> titles = page.select("//div[@id='pages']//li/*[@class='title']");
  std::vector<ArchiveRow> rows;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string row = "(//div[@id='pages']//li)[" + std::to_string(i + 1) + "]";
    ArchiveRow shown{titles[i], {}};
    for (const std::string& link : page.select((row + "/*[@class='files']/a/@href").c_str()))
      shown.files.push_back(decoded_link(link));
    rows.push_back(std::move(shown));
  }
  return rows;
}

// Every run that saves pages, and `index`, makes the archive page anew from the index: the
// pages whose files are there, newest first, each linking to its files; the page itself is no
// page of the index. One it cannot write is said in one line and changes nothing else.
TEST_F(CommandLine, EachSavingRunMakesTheArchivePageAnew) {
  TempDir no_converters;
  if (!find_browser(no_converters.path()))
    GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  std::ofstream(work.path() / "varrowen.ini", std::ios::app) << "[pdf]\nengine = chromium\n";
  const std::string first = serve_page("/first", "第一篇 #1");
  const std::string second = serve_page("/second", "Second page");
  services.site_pages["1"] = SearchServices::result_page({second});
  const fs::path output = work.path() / "CSDN";
  const std::string first_out = "开始下载：第一篇 #1\n****转存【第一篇 #1】成功。\n";

  const ProgramResult saved = varrowen({"save", "--format", "pdf,markdown", first});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, first_out);
  EXPECT_EQ(saved.err, "");
  EXPECT_EQ(archive_rows(output),
            (std::vector<ArchiveRow>{{"第一篇 #1", {"第一篇 #1.pdf", "第一篇 #1.md"}}}));

  // The times saved are to the second: the batch's page is a second newer at least.
  std::this_thread::sleep_for(1100ms);
  const ProgramResult batch = varrowen({"batch", "k", "1"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.err, "");
  const std::vector<ArchiveRow> both = {{"Second page", {"Second page.pdf"}},
                                        {"第一篇 #1", {"第一篇 #1.pdf", "第一篇 #1.md"}}};
  EXPECT_EQ(archive_rows(output), both);
  for (const ArchiveRow& row : both)
    for (const std::string& file : row.files) EXPECT_TRUE(fs::exists(output / file)) << file;

  // The first page's files deleted: gone from the page at the next run, and the archive page
  // is not counted among the pages.
  fs::remove(output / "第一篇 #1.pdf");
  fs::remove(output / "第一篇 #1.md");
  const ProgramResult indexed = varrowen({"index"});
  EXPECT_EQ(indexed.status, 0) << indexed.err;
  EXPECT_EQ(indexed.out, "已为“CSDN”中的【1】个网页建立索引，移除了【1】个文件已删除的网页。\n");
  EXPECT_EQ(archive_rows(output), (std::vector<ArchiveRow>{{"Second page", {"Second page.pdf"}}}));
  EXPECT_EQ(varrowen({"find", "Second"}).out.find("\n2. "), std::string::npos);

  // A file of that name that is no archive page: left as it is, said once; the save and its
  // exit status are as they were.
  const std::string not_ours = "<html><head><title>mine</title></head><body>mine</body></html>";
  write_file(output / std::string(kArchivePageName), not_ours);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"save", "--format", "pdf,markdown", first},
        std::vector<std::string>{"index"}}) {
    SCOPED_TRACE(args.front());
    const ProgramResult run = varrowen(args);
    EXPECT_EQ(run.status, 0) << run.err;
    if (args.front() == "save") {
      EXPECT_EQ(run.out, first_out);
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(std::string(kArchivePageName)), std::string::npos) << run.err;
    EXPECT_EQ(file_bytes(output / std::string(kArchivePageName)), not_ours);
  }
}

}  // namespace

}  // namespace varrowen
