// `varrowen`: with arguments the command line, without them the window. The window is a
// program of its own (varrowen-window) so that the command line loads no GUI toolkit: it
// starts as fast as a small tool and runs where there is no display.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/command_line.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

// Beside this program in the build folder; under lib/varrowen once installed.
int run_window(char** argv) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (const fs::path& window : {self.parent_path() / "varrowen-window",
                                   self.parent_path() / "../lib/varrowen/varrowen-window"}) {
      execv(window.c_str(), argv);  // returns only when it could not be run
    }
  }
  std::cerr << "varrowen: the window program varrowen-window was not found" << std::endl;
  return 127;
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  if (argc > 1) return run_command_line(argc, argv);
  return run_window(argv);
}
