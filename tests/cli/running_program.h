#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace varrowen {

struct ProgramResult {
  int status = -1;  // the exit status, or minus the number of the signal that ended it
  std::string out;
  std::string err;
};

// Where the program's standard error goes: a pipe of its own, a terminal (a pseudo-terminal
// read here), or the pipe of its standard output (as with `2>&1`).
enum class ErrorStream { pipe, terminal, output };

// A program started with its standard streams on pipes, in a working directory of its own,
// with some environment variables removed. Killed if still running when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::string& input = "", const std::vector<std::string>& unset_env = {},
                 ErrorStream error = ErrorStream::pipe);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  void send(int signal) const;
  // Closes the reading end of its standard output, as `| head` does when it has read enough.
  void close_output();
  // Reads its output to the end and reaps it; killed (and the test failed) past `limit`.
  ProgramResult wait(std::chrono::seconds limit);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Runs the program to its end (at most two minutes).
ProgramResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::string& input = "",
                          const std::vector<std::string>& unset_env = {},
                          ErrorStream error = ErrorStream::pipe);

}  // namespace varrowen
