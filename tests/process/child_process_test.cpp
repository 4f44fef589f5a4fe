#include "process/child_process.h"
#include "process/spawn_thread.h"
#include "process/tcp_port_rule.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <future>
#include <initializer_list>
#include <optional>
#include <thread>
#include <vector>

#include "process/child_ended.h"
#include "support/files.h"
#include "support/process_probe.h"
#include "support/refused_calls.h"
#include "support/secret_service.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(ChildProcessTest, ReportsExitStatusOrSignal) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {"exit status", {"/bin/sh", "-c", "exit 3"}, 3},
      {"signal", {"/bin/sh", "-c", "kill -TERM $$"}, -SIGTERM},
      {"no such program", {"/nonexistent/program"}, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = ChildProcess::spawn(c.argv);
    EXPECT_EQ(child.wait_for(10s), c.status);
  }
}

// Held to one port, a child and what it starts reach that port alone over TCP.
TEST(ChildProcessTest, HeldToOnePortReachesNoOther) {
  if (!tcp_port_rules_supported()) GTEST_SKIP() << "this kernel has no Landlock network rules";
  const SecretService allowed, other;
  const auto reach = [](int port) { return "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port); };
  SpawnOptions held;
  held.tcp_port_only = static_cast<std::uint16_t>(allowed.port());
  struct Case {
    const char* name;
    int port;
    int status;
  };
  const Case cases[] = {{"the port it is held to", allowed.port(), 0},
                        {"any other port", other.port(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A grandchild, to show that what the child starts is held too.
    auto child = ChildProcess::spawn({"/bin/bash", "-c", "bash -c '" + reach(c.port) + "'"}, held);
    EXPECT_EQ(child.wait_for(10s), c.status);
  }
  EXPECT_EQ(other.connections(), 0);
}

TEST(ChildProcessTest, RunsDetachedFromOurStreamsAndFiles) {
  TempDir dir;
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
  EXPECT_EQ(file_bytes(report), "/dev/null\n/dev/null\n/dev/null\n" + std::to_string(pid) + "\n")
      << "standard streams on /dev/null, no inherited descriptor, own process group";
}

// Where close_range is missing, and even /proc/self/fd cannot be listed, the child still
// inherits none of our descriptors.
TEST(ChildProcessTest, InheritsNoDescriptorWithoutCloseRange) {
  struct Case {
    const char* name;
    std::initializer_list<long> refused;
  };
  const Case cases[] = {
      {"no close_range", {SYS_close_range}},
      {"no close_range, no directory listing", {SYS_close_range, SYS_getdents64}},
  };
  constexpr int kCannotRefuse = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a process of its own, since the refusal cannot be taken back.
    const pid_t tester = fork();
    ASSERT_NE(tester, -1);
    if (tester == 0) {
      if (!refuse_system_calls(c.refused, ENOSYS)) _exit(kCannotRefuse);
      const int opened = open("/dev/zero", O_RDONLY);
      const int leaked = opened == -1 ? -1 : fcntl(opened, F_DUPFD, 77);
      if (leaked == -1) _exit(98);
      auto child = ChildProcess::spawn({"/bin/sh", "-c",
                                        "if test -e /proc/$$/fd/$1; then exit 1; fi; exit 0", "sh",
                                        std::to_string(leaked)});
      _exit(child.wait_for(10s) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotRefuse) GTEST_SKIP() << "no seccomp filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw our descriptor";
  }
}

// Processes the child starts and leaves running: in its process group, in a session of their
// own (out of the group's reach), and orphaned by a parent that ended first. Each lingers with
// a child of its own and writes both pids to "$1".
struct Straggler {
  const char* name;
  std::string start;
};
const std::string kLinger = "sh -c 'sleep 30 & echo $$ $! > \"$1\"; wait' sh \"$1\"";
const Straggler kStragglers[] = {
    {"in the group", kLinger + " &"},
    {"own session", "setsid " + kLinger + " &"},
    {"orphaned", "(" + kLinger + " &)"},
};

// The shell that starts the straggler waits until it has told its pid.
std::vector<std::string> leaving(const Straggler& straggler, const fs::path& pid_file,
                                 const std::string& then) {
  return {"/bin/sh", "-c",
          straggler.start + "\n" +
              "i=0; while [ ! -s \"$1\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n" +
              then,
          "sh", pid_file.string()};
}

// Whether the child ends on its own or is killed, nothing it started is left running.
TEST(ChildProcessTest, NothingTheChildStartedOutlivesIt) {
  TempDir dir;
  const fs::path pid_file = dir.path() / "pid";
  for (const bool killed : {false, true}) {
    for (const auto& straggler : kStragglers) {
      SCOPED_TRACE(std::string(straggler.name) + (killed ? ", child killed" : ", child ended"));
      fs::remove(pid_file);
      auto child =
          ChildProcess::spawn(leaving(straggler, pid_file, killed ? "sleep 30" : "exit 0"));
      ASSERT_TRUE(wait_for_file(pid_file, 30s));
      const std::vector<pid_t> pids = read_pids(pid_file);
      ASSERT_EQ(pids.size(), 2u);
      if (killed) {
        child.kill();
      } else {
        EXPECT_EQ(child.wait_for(30s), 0);
      }
      for (const pid_t pid : pids) EXPECT_FALSE(process_exists(pid)) << "ended and reaped";
    }
  }
}

// Waits (boundedly) for one line from the child on our end of its answer pipe.
std::string line_from(UniqueFd& reader) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!got.ends_with('\n') && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{reader.get(), POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char c = 0;
    if (read(reader.get(), &c, 1) != 1) break;
    got += c;
  }
  return got;
}

// The program may end with _exit, running no destructor: the child must still not outlive it.
TEST(ChildProcessTest, ChildDiesWithTheProgram) {
  adopt_orphans();
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t program = fork();
  ASSERT_NE(program, -1);
  if (program == 0) {
    SpawnOptions options;
    options.command_pipes = true;
    auto child = ChildProcess::spawn({"/bin/sh", "-c", "echo up >&4; exec sleep 30"}, options);
    UniqueFd answers = child.take_answer_reader();
    const pid_t pid = child.pid();
    // Once it speaks it is past its own checks and running the program.
    const bool running = line_from(answers) == "up\n";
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
  EXPECT_TRUE(ends_within(pid, 10s));
}

// A child that waits for our word cannot have ended when the wait times out: it is still
// there, and the destructor ends it.
TEST(ChildProcessTest, TimeOutLeavesItRunningAndTheDestructorEndsIt) {
  pid_t pid = 0;
  {
    SpawnOptions options;
    options.command_pipes = true;
    auto child = ChildProcess::spawn({"/bin/sh", "-c", "read word <&3; exit 7"}, options);
    pid = child.pid();
    EXPECT_EQ(child.wait_for(50ms), std::nullopt);
    EXPECT_FALSE(child.has_ended());
    EXPECT_TRUE(process_exists(pid));
  }
  EXPECT_FALSE(process_exists(pid)) << "killed and reaped, no zombie";
}

// Descriptors 3 and 4 carry our commands and its answers; nothing else is inherited.
// A child that SIGKILL does not end at once holds no kill() for ever: here another process
// traces it and never waits for it, so its death is not ours to see until the tracer goes. The
// owner lets it go after a bound, and the next sweep reaps it once it can be reaped.
TEST(ChildProcessTest, KillLeavesAChildThatCannotBeReapedToTheSweep) {
  auto child = ChildProcess::spawn({"/bin/sleep", "600"});
  const pid_t pid = child.pid();
  int told[2];
  ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
  const UniqueFd told_reader(told[0]);
  UniqueFd told_writer(told[1]);
  const pid_t tracer = fork();
  ASSERT_NE(tracer, -1);
  if (tracer == 0) {
    const char attached = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 'y' : 'n';
    if (write(told_writer.get(), &attached, 1) != 1) _exit(1);
    for (;;) pause();
  }
  told_writer.reset();
  const auto end_tracer = [tracer] {
    ::kill(tracer, SIGKILL);
    waitpid(tracer, nullptr, 0);
  };
  char attached = 'n';
  ASSERT_EQ(read(told_reader.get(), &attached, 1), 1);
  if (attached != 'y') {
    end_tracer();
    GTEST_SKIP() << "this machine lets no process trace another";
  }

  std::packaged_task<void()> kill_it([&child] { child.kill(); });
  auto killed = kill_it.get_future();
  std::thread killer(std::move(kill_it));
  const bool returned = killed.wait_for(120s) == std::future_status::ready;
  end_tracer();  // lets a kill() still waiting go on, too
  killer.join();
  EXPECT_TRUE(returned) << "kill() waited for a child it could not reap";
  EXPECT_TRUE(child.has_ended());

  // The child is still ours, unreaped, until the next child's end sweeps it up.
  auto next = ChildProcess::spawn({"/bin/true"});
  EXPECT_EQ(next.wait_for(60s), 0);
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "left unreaped";
}

TEST(ChildProcessTest, CommandPipesCarryBothWays) {
  SpawnOptions options;
  options.command_pipes = true;
  auto child = ChildProcess::spawn(
      {"/bin/sh", "-c",
       "read word <&3; echo \"got $word\" >&4; ls /proc/$$/fd | sort -n | tr '\\n' ' ' >&4; "
       "echo >&4"},
      options);
  UniqueFd commands = child.take_command_writer();
  UniqueFd answers = child.take_answer_reader();
  ASSERT_TRUE(commands && answers);
  ASSERT_EQ(write(commands.get(), "ping\n", 5), 5);
  EXPECT_EQ(line_from(answers), "got ping\n");
  // The shell's own descriptor for `ls` (its pipe to tr) is not ours to judge: 0-4 come first.
  EXPECT_TRUE(line_from(answers).starts_with("0 1 2 3 4 "));
  EXPECT_EQ(child.wait_for(30s), 0);
}

// Standard error is read as it comes, so much of it never blocks the child, and only its end
// is kept.
TEST(ChildProcessTest, KeepsTheTailOfStandardError) {
  SpawnOptions options;
  options.capture_stderr = true;
  auto child = ChildProcess::spawn(
      {"/bin/sh", "-c",
       "head -c 200000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'last words' >&2"},
      options);
  EXPECT_EQ(child.wait_for(60s), 0);
  const std::string tail = child.stderr_tail();
  EXPECT_EQ(tail.size(), ChildProcess::kStderrTailBytes);
  EXPECT_TRUE(tail.ends_with("x\nlast words\n")) << tail.substr(tail.size() - 40);
}

TEST(LastErrorLineTest, PicksTheLineThatSaysWhyWithoutTheAddress) {
  struct Case {
    const char* name;
    std::string tail;
    std::string line;
  };
  const Case cases[] = {
      {"nothing", "", ""},
      {"blank lines", " \n\t\n", ""},
      {"the last line when none is an error", "Loading\nDone 100%\n", "Done 100%"},
      {"\"error\" inside a line does not count",
       "[===>  ] 10%\r[======] 100%Error: Failed loading page https://h/a?token=S (ignore)\n"
       "Exit with code 1, due to unknown error.\n",
       "Exit with code 1, due to unknown error."},
      {"an error line at a line's start",
       "[====] 100%\rError: Failed loading page https://h/a?token=S (ignore)\nExit 1\n",
       "Error: Failed loading page <address> (ignore)"},
      {"control characters", "ERROR: bad\x1b[0m thing\n", "ERROR: bad [0m thing"},
      {"a long line is cut", std::string(300, 'a') + "\n", std::string(200, 'a') + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(last_error_line(c.tail), c.line);
  }
}

// A child dies with the thread that started it; one started through a SpawnThread outlives the
// short-lived thread that asked for it, and dies when the SpawnThread goes away.
TEST(SpawnThreadTest, TheChildLivesAsLongAsTheSpawnThread) {
  const std::vector<std::string> sleeper = {"/bin/sleep", "60"};
  {
    // The thread ends once the child runs its program, and so surely has its death signal.
    TempDir dir;
    const fs::path up = dir.path() / "up";
    std::optional<ChildProcess> own;
    std::thread([&] {
      own.emplace(ChildProcess::spawn({"/bin/sh", "-c", "echo up > \"$0\"; exec sleep 60", up}));
      wait_for_file(up, 30s);
    }).join();
    EXPECT_TRUE(own->wait_for(30s).has_value()) << "started by the thread that ended";
  }
  std::optional<ChildProcess> child;
  {
    SpawnThread spawner;
    std::thread([&] { child.emplace(spawner.spawn(sleeper, {})); }).join();
    EXPECT_FALSE(child->wait_for(500ms).has_value()) << "started on the SpawnThread";
    EXPECT_THROW(spawner.spawn({}, {}), std::invalid_argument) << "the spawn's own failure";
  }
  EXPECT_EQ(child->wait_for(30s), -SIGKILL) << "gone with the SpawnThread";
}

}  // namespace

}  // namespace varrowen
