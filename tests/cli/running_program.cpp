/*
 * Starts a child program with redirected standard streams, feeds it its whole input, then collects
 * its output and exit status. The constructor forks and execs, and leaves the parent holding the
 * child's pid and the reading ends of its output. wait() drains those ends, reaps the child and
 * sets pid_ to -1, which tells the destructor that no process is left to kill. send() and
 * close_output() act on the running child, so they come before wait().
 */
#include "running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace varrowen {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

// Close-on-exec keeps the parent's ends out of the program started: holding the writing end of its
// own input, it would never see that input end. The copies dup2 makes do not carry the flag.
Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  return {fds[0], fds[1]};
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv,
                               const std::filesystem::path& cwd, const std::string& input,
                               const std::vector<std::string>& unset_env, ErrorStream error) {
  const Pipe in = make_pipe(), out = make_pipe();
  // Stays at -1 for ErrorStream::output, so err_ is -1 too and wait() has one stream to read.
  Pipe err;
  if (error == ErrorStream::terminal) {
    if (openpty(&err.read, &err.write, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
  } else if (error == ErrorStream::pipe) {
    err = make_pipe();
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The environment is made here: between fork and exec only async-signal-safe calls.
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool removed = false;
    // The "=" makes the whole name match: removing HOME drops "HOME=/x" but keeps "HOMEPAGE=1".
    for (const std::string& name : unset_env) removed = removed || entry.starts_with(name + "=");
    if (!removed) env_texts.push_back(entry);
  }
  std::vector<char*> env;
  // Pointers are taken only once env_texts is complete, since a growing vector moves its strings
  // and would leave them dangling.
  for (std::string& e : env_texts) env.push_back(e.data());
  env.push_back(nullptr);
  pid_ = fork();
  if (pid_ == -1) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // The child can report a failure only by its exit status: 126 for the directory, 127 when
    // execve returns.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // As a shell starts it: this test program ignores SIGPIPE (the fixture server does), and
    // an ignored signal stays ignored across exec.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(in.read, STDIN_FILENO);
    dup2(out.write, STDOUT_FILENO);
    dup2(error == ErrorStream::output ? out.write : err.write, STDERR_FILENO);
    if (err.read != -1) close(err.read);  // not close-on-exec when it is a terminal
    if (err.write != -1) close(err.write);
    // execve does not search PATH, so argv[0] must be a path; a relative one is resolved from cwd,
    // entered above.
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(in.read);
  // While the parent held a writing end, the reads in wait() would never come to the end of the
  // stream.
  close(out.write);
  if (err.write != -1) close(err.write);
  // Small inputs only: they fit the pipe, so writing them all first cannot block.
  const ssize_t written = ::write(in.write, input.data(), input.size());
  EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
  close(in.write);
  out_ = out.read;
  err_ = err.read;
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ != -1) close(out_);
  if (err_ != -1) close(err_);
}

void RunningProgram::send(int signal) const {
  kill(pid_, signal);
}

void RunningProgram::close_output() {
  close(out_);
  out_ = -1;
}

ProgramResult RunningProgram::wait(std::chrono::seconds limit) {
  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // poll skips a closed one (-1)
  std::string* sinks[2] = {&result.out, &result.err};
  int open = (out_ != -1 ? 1 : 0) + (err_ != -1 ? 1 : 0);
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the program did not end within " << limit.count() << " s";
      kill(pid_, SIGKILL);
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not POLLIN alone: poll reports a hang-up unasked, and the read
      // then tells whether data or the end is there. After a timeout both are 0 and the loop
      // returns to the deadline check.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {  // the end, or EIO from a terminal whose other side has closed
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Its streams are closed (by it or by us): the end itself is waited for, within the limit.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  pollfd ended = {pidfd, POLLIN, 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Clamped to 0 because a negative timeout would make poll wait for ever.
  if (pidfd != -1 && poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0))) == 0) {
    ADD_FAILURE() << "the program did not end within " << limit.count() << " s";
    kill(pid_, SIGKILL);
  }
  if (pidfd != -1) close(pidfd);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // An exit with 3 gives 3; an end by SIGKILL gives -9.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

ProgramResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::string& input, const std::vector<std::string>& unset_env,
                          ErrorStream error) {
  return RunningProgram(argv, cwd, input, unset_env, error).wait(std::chrono::seconds(120));
}

}  // namespace varrowen
