#include "saver/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/files.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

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

// The program may end with _exit, running no destructor: the child must still not outlive it.
TEST(ChildProcessTest, ChildDiesWithTheProgram) {
  adopt_orphans();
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
  EXPECT_TRUE(ends_within(pid, 10s));
}

TEST(ChildProcessTest, TimeOutLeavesItRunningAndTheDestructorEndsIt) {
  pid_t pid = 0;
  {
    auto child = ChildProcess::spawn({"/bin/sleep", "30"});
    pid = child.pid();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(child.wait_for(200ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_TRUE(process_exists(pid));
  }
  EXPECT_FALSE(process_exists(pid)) << "killed and reaped, no zombie";
}

}  // namespace
