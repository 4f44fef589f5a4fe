#include "saver/converter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "saver/child_process.h"
#include "support/env_override.h"
#include "support/file_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

namespace {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "converter-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Stand-in converters get the arguments of the real one: options, then the address ($url) and
// the output ($out).
void write_stand_in(const fs::path& dir, const std::string& body) {
  const fs::path script = dir / "wkhtmltopdf";
  write_file(script, "#!/bin/sh\neval \"url=\\${$(($# - 1))} out=\\${$#}\"\n" + body);
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

const std::string writes_pdf_fails = "printf '%%PDF-1.4 stand-in %s' \"$url\" > \"$out\"\nexit 1\n";
const std::string writes_nothing = "exit 0\n";
const std::string writes_garbage = "printf 'no pdf here' > \"$out\"\n";
const std::string killed_after_writing = "printf '%%PDF-1.4 cut' > \"$out\"\nkill -KILL $$\n";
// Leaves a partial file, then hangs with a child of its own; tells the test both pids.
const std::string hangs =
    "printf '%%PDF-1.4 partial' > \"$out\"\n"
    "sleep 30 &\n"
    "echo \"$$ $!\" > \"$(dirname \"$0\")/pids\"\n"
    "wait\n";
const std::string records_arguments =
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
    "printf '%%PDF-1.4' > \"$out\"\n";

bool process_exists(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Orphaned grandchildren come to this process instead of init, which may never reap them here;
// so a test can tell a process that ended from one left running.
class AdoptOrphans {
 public:
  AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  AdoptOrphans(const AdoptOrphans&) = delete;
  AdoptOrphans& operator=(const AdoptOrphans&) = delete;
  ~AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Whether the adopted process `pid` ends within `limit`; one still running is killed after.
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  for (;;) {
    const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
    if (reaped == pid) return true;
    if (reaped == -1) return !process_exists(pid);  // not ours: someone else reaped it
    if (steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

std::pair<pid_t, pid_t> read_pids(const fs::path& file) {
  std::ifstream in(file);
  pid_t shell = 0, sleeper = 0;
  in >> shell >> sleeper;
  return {shell, sleeper};
}

bool wait_for_file(const fs::path& file, std::chrono::milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  while (!fs::exists(file) || fs::file_size(file) == 0) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

const std::string earlier_pdf = "%PDF-1.4 earlier good file\n";

// A plain-HTTP site on loopback for the real converter.
class PageServer {
 public:
  PageServer() {
    server_.Get("/chinese", [this](const httplib::Request&, httplib::Response& res) {
      ++chinese_requests_;
      res.set_content(
          "<html><head><meta charset=\"utf-8\"><title>中文标题</title></head>"
          "<body><h1>中文页面</h1><p>你好，世界。</p></body></html>",
          "text/html; charset=utf-8");
    });
    server_.Get("/broken-media", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><meta charset=\"utf-8\"><title>坏图片</title>"
          "<link rel=\"stylesheet\" href=\"/missing.css\"></head><body><p>正文</p>"
          "<img src=\"/missing.png\"><img src=\"http://127.0.0.1:1/unreachable.png\">"
          "</body></html>",
          "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the page server");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would leave it running for ever.
    while (!server_.is_running()) std::this_thread::yield();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  ~PageServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int chinese_requests() const { return chinese_requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> chinese_requests_{0};
};

class RealConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(find_converter(no_stand_in_.path())) << "wkhtmltopdf must be on the PATH";
    settings_.search_dir = no_stand_in_.path();
    settings_.time_limit = 60s;
  }

  ScratchDir no_stand_in_;
  ScratchDir out_;
  PageServer site_;
  ConverterSettings settings_;
};

TEST_F(RealConverterTest, SavesChinesePageUnderItsFinalName) {
  const auto started = steady_clock::now();
  ASSERT_TRUE(convert_page(settings_, site_.url("/chinese"), out_.path(), "中文标题.pdf"));
  const auto took = steady_clock::now() - started;
  EXPECT_GE(site_.chinese_requests(), 1);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"中文标题.pdf"});
  EXPECT_EQ(read_file(out_.path() / "中文标题.pdf").substr(0, 5), "%PDF-");
  RecordProperty(
      "convert_page_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST_F(RealConverterTest, BrokenImagesAndStyleSheetsDoNotFailThePage) {
  ASSERT_TRUE(convert_page(settings_, site_.url("/broken-media"), out_.path(), "坏图片.pdf"));
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"坏图片.pdf"});
  EXPECT_EQ(read_file(out_.path() / "坏图片.pdf").substr(0, 5), "%PDF-");
}

TEST_F(RealConverterTest, UnreachablePageFailsAndKeepsTheEarlierFile) {
  write_file(out_.path() / "page.pdf", earlier_pdf);
  EXPECT_FALSE(convert_page(settings_, "http://127.0.0.1:1/", out_.path(), "page.pdf"));
  EXPECT_EQ(read_file(out_.path() / "page.pdf"), earlier_pdf);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});
}

TEST_F(RealConverterTest, MissingOutputFolderFails) {
  // The converter itself reports success here without writing anything.
  EXPECT_FALSE(convert_page(settings_, site_.url("/chinese"), out_.path() / "absent", "x.pdf"));
  EXPECT_FALSE(fs::exists(out_.path() / "absent"));
}

class StandInTest : public ::testing::Test {
 protected:
  ConverterSettings settings() const {
    ConverterSettings s;
    s.search_dir = bin_.path();
    s.time_limit = 10s;
    return s;
  }
  bool convert(const std::string& url, const std::string& name = "page.pdf") {
    return convert_page(settings(), url, out_.path(), name);
  }

  ScratchDir bin_;
  ScratchDir out_;
};

// The file decides, not the exit status; an earlier file survives every failed attempt.
TEST_F(StandInTest, JudgesTheAttemptByTheFileWritten) {
  struct Case {
    const char* what;
    const std::string& script;
    bool succeeds;
  };
  const Case cases[] = {
      {"exit 0 without a file", writes_nothing, false},
      {"PDF written, exit 1", writes_pdf_fails, true},
      {"garbage written, exit 0", writes_garbage, false},
      {"PDF head written, then killed", killed_after_writing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_stand_in(bin_.path(), c.script);
    write_file(out_.path() / "page.pdf", earlier_pdf);
    EXPECT_EQ(convert("http://127.0.0.1/a"), c.succeeds);
    EXPECT_EQ(read_file(out_.path() / "page.pdf"),
              c.succeeds ? "%PDF-1.4 stand-in http://127.0.0.1/a" : earlier_pdf);
    EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});
  }
}

TEST_F(StandInTest, HangingConverterIsKilledAtTheTimeLimit) {
  AdoptOrphans adopt;
  write_stand_in(bin_.path(), hangs);
  write_file(out_.path() / "page.pdf", earlier_pdf);
  auto s = settings();
  s.time_limit = 1s;
  const auto started = steady_clock::now();
  EXPECT_FALSE(convert_page(s, "http://127.0.0.1/a", out_.path(), "page.pdf"));
  const auto took = steady_clock::now() - started;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(read_file(out_.path() / "page.pdf"), earlier_pdf);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});

  const auto [shell, sleeper] = read_pids(bin_.path() / "pids");
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(process_exists(shell)) << "killed and reaped";
  EXPECT_TRUE(ends_within(sleeper, 2s)) << "its whole process group is killed";
}

TEST_F(StandInTest, KillRunningConvertersEndsARunInAnotherThread) {
  AdoptOrphans adopt;
  write_stand_in(bin_.path(), hangs);
  auto s = settings();
  s.time_limit = 60s;
  auto run = std::async(std::launch::async, [&] {
    return convert_page(s, "http://127.0.0.1/a", out_.path(), "p.pdf");
  });
  ASSERT_TRUE(wait_for_file(bin_.path() / "pids", 10s));
  const auto [shell, sleeper] = read_pids(bin_.path() / "pids");

  const auto killed_at = steady_clock::now();
  kill_running_converters();
  ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
  EXPECT_LT(steady_clock::now() - killed_at, 500ms);
  EXPECT_FALSE(run.get());
  EXPECT_FALSE(process_exists(shell));
  EXPECT_TRUE(ends_within(sleeper, 2s));
  EXPECT_TRUE(names_in(out_.path()).empty());
}

TEST_F(StandInTest, PassesOnlyTheAddressAndAnAbsoluteTemporaryOutput) {
  write_stand_in(bin_.path(), records_arguments);
  ASSERT_TRUE(convert("http://127.0.0.1:8080/a?b=c&d=中文", "x.pdf"));
  std::istringstream args(read_file(bin_.path() / "args"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(args, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "--quiet");
  EXPECT_EQ(lines[1], "--load-media-error-handling");
  EXPECT_EQ(lines[2], "ignore");
  EXPECT_EQ(lines[lines.size() - 2], "http://127.0.0.1:8080/a?b=c&d=中文");
  const fs::path output = lines.back();
  EXPECT_TRUE(output.is_absolute());
  EXPECT_EQ(output.parent_path(), fs::absolute(out_.path()));
  EXPECT_NE(output.filename(), "x.pdf");
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"x.pdf"});
}

TEST_F(StandInTest, RefusesAddressesTheConverterCouldMisread) {
  write_stand_in(bin_.path(), records_arguments);
  struct Case {
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"-x", false},
      {"--version", false},
      {"file:///etc/passwd", false},
      {"ftp://h/x", false},
      {"127.0.0.1/x", false},
      {"", false},
      {"http://", false},
      {"http:///x", false},
      {" http://127.0.0.1/x", false},
      {"http://127.0.0.1/x\n--version", false},
      {"HTTP://127.0.0.1/x", true},
      {"hTtPs://127.0.0.1/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    fs::remove(bin_.path() / "args");
    EXPECT_EQ(convert(c.url), c.accepted);
    EXPECT_EQ(fs::exists(bin_.path() / "args"), c.accepted) << "the converter must not run";
  }
}

TEST_F(StandInTest, FileNamesThatCannotStandInTheFolderFail) {
  write_stand_in(bin_.path(), writes_pdf_fails);
  const std::string names[] = {
      "", ".", "..", "a/b.pdf", "../escape.pdf", std::string(300, 'x') + ".pdf"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(convert("http://127.0.0.1/a", name));
    EXPECT_TRUE(names_in(out_.path()).empty());
  }
  EXPECT_FALSE(fs::exists(out_.path().parent_path() / "escape.pdf"));
}

TEST_F(StandInTest, ParallelRunsKeepTheirFilesApart) {
  write_stand_in(bin_.path(), writes_pdf_fails);
  constexpr int runs = 8;
  std::vector<std::future<bool>> results;
  for (int i = 0; i < runs; ++i) {
    results.push_back(std::async(std::launch::async, [this, i] {
      return convert("http://127.0.0.1/" + std::to_string(i), std::to_string(i) + ".pdf");
    }));
  }
  for (auto& result : results) EXPECT_TRUE(result.get());
  for (int i = 0; i < runs; ++i) {
    EXPECT_EQ(read_file(out_.path() / (std::to_string(i) + ".pdf")),
              "%PDF-1.4 stand-in http://127.0.0.1/" + std::to_string(i));
  }
  EXPECT_EQ(names_in(out_.path()).size(), static_cast<std::size_t>(runs));
}

class FindConverterTest : public ::testing::Test {
 protected:
  void SetUp() override { write_stand_in(on_path_.path(), writes_pdf_fails); }
  ScratchDir search_dir_;
  ScratchDir on_path_;
  ScratchDir empty_;
};

TEST_F(FindConverterTest, SearchDirComesBeforeThePath) {
  EnvOverride path("PATH", empty_.path().string() + ":" + on_path_.path().string());
  write_stand_in(search_dir_.path(), writes_pdf_fails);
  EXPECT_EQ(find_converter(search_dir_.path()), search_dir_.path() / "wkhtmltopdf");
}

TEST_F(FindConverterTest, FallsBackToThePathForWhatCannotRun) {
  EnvOverride path("PATH", empty_.path().string() + "::" + on_path_.path().string());
  const auto expected = on_path_.path() / "wkhtmltopdf";
  EXPECT_EQ(find_converter(search_dir_.path()), expected) << "nothing in the search dir";

  write_file(search_dir_.path() / "wkhtmltopdf", "#!/bin/sh\n");
  EXPECT_EQ(find_converter(search_dir_.path()), expected) << "not executable";

  fs::remove(search_dir_.path() / "wkhtmltopdf");
  fs::create_directory(search_dir_.path() / "wkhtmltopdf");
  EXPECT_EQ(find_converter(search_dir_.path()), expected) << "a folder";
}

TEST_F(FindConverterTest, ConverterRemovedBetweenAttemptsFailsTheNextOne) {
  EnvOverride path("PATH", "");
  ConverterSettings settings;
  settings.search_dir = search_dir_.path();
  write_stand_in(search_dir_.path(), writes_pdf_fails);
  EXPECT_TRUE(convert_page(settings, "http://127.0.0.1/a", empty_.path(), "a.pdf"));

  fs::remove(search_dir_.path() / "wkhtmltopdf");
  EXPECT_EQ(find_converter(search_dir_.path()), std::nullopt);
  EXPECT_FALSE(convert_page(settings, "http://127.0.0.1/b", empty_.path(), "b.pdf"));
  EXPECT_EQ(names_in(empty_.path()), std::set<std::string>{"a.pdf"});
}

TEST(ChildProcessTest, ReportsExitStatusOrSignal) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, -SIGTERM},
      {{"/nonexistent/program"}, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.back());
    auto child = ChildProcess::spawn(c.argv);
    EXPECT_EQ(child.wait_for(10s), c.status);
  }
}

TEST(ChildProcessTest, RunsDetachedFromOurStreamsAndFiles) {
  ScratchDir dir;
  const fs::path report = dir.path() / "report";
  // A descriptor without close-on-exec, as a library might leave one; placed high because the
  // shell opens low ones of its own.
  const int opened = open("/dev/zero", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int leaked = fcntl(opened, F_DUPFD, 77);
  close(opened);
  ASSERT_GE(leaked, 77);
  auto child = ChildProcess::spawn(
      {"/bin/sh", "-c",
       "o=$(readlink /proc/$$/fd/1); exec >\"$1\"; echo \"$o\"; "
       "readlink /proc/$$/fd/0 /proc/$$/fd/2; "
       "if test -e /proc/$$/fd/$2; then echo leaked; fi; cut -d' ' -f5 /proc/$$/stat",
       "sh", report.string(), std::to_string(leaked)});
  const pid_t pid = child.pid();
  EXPECT_EQ(child.wait_for(10s), 0);
  close(leaked);
  EXPECT_EQ(read_file(report), "/dev/null\n/dev/null\n/dev/null\n" + std::to_string(pid) + "\n")
      << "standard streams on /dev/null, no inherited descriptor, own process group";
}

// The program may end with _exit, running no destructor: the child must still not outlive it.
TEST(ChildProcessTest, ChildDiesWithTheProgram) {
  AdoptOrphans adopt;
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t program = fork();
  ASSERT_NE(program, -1);
  if (program == 0) {
    auto child = ChildProcess::spawn({"/bin/sleep", "30"});
    const pid_t pid = child.pid();
    // Long enough for the child to be past its own checks and running the program.
    const bool running = !child.wait_for(300ms);
    const bool told = running && write(channel[1], &pid, sizeof pid) == sizeof pid;
    _exit(told ? 0 : 1);
  }
  close(channel[1]);
  pid_t pid = 0;
  const bool heard = read(channel[0], &pid, sizeof pid) == sizeof pid;
  close(channel[0]);
  int status = 0;
  waitpid(program, &status, 0);
  ASSERT_TRUE(heard);
  EXPECT_TRUE(ends_within(pid, 2s));
}

TEST(ChildProcessTest, TimeOutLeavesItRunningAndTheDestructorEndsIt) {
  pid_t pid = 0;
  {
    auto child = ChildProcess::spawn({"/bin/sleep", "30"});
    pid = child.pid();
    const auto started = steady_clock::now();
    EXPECT_EQ(child.wait_for(200ms), std::nullopt);
    const auto took = steady_clock::now() - started;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 400ms);
    EXPECT_TRUE(process_exists(pid));
  }
  EXPECT_FALSE(process_exists(pid)) << "killed and reaped, no zombie";
}

}  // namespace
