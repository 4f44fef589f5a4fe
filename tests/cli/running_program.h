#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct ProgramResult {
  int status = -1;  // the exit status, or minus the number of the signal that ended it
  std::string out;
  std::string err;
};

// A program started with its standard streams on pipes, in a working directory of its own,
// with some environment variables removed. Standard error may be a terminal (a pseudo-terminal
// read here) instead of a pipe. Killed if still running when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::string& input = "", const std::vector<std::string>& unset_env = {},
                 bool error_to_terminal = false);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  void send(int signal) const;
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
                          bool error_to_terminal = false);
