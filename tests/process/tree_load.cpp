// A process of known cost for the process-tree tests:
//   tree_load hold MIB READY_FILE   touches MIB MiB of its own memory, writes READY_FILE, then
//                                   sleeps until killed;
//   tree_load share MIB READY_FILE  the same, then forks: parent and child share the pages
//                                   (until either writes to them), as a browser's processes
//                                   share theirs;
//   tree_load spin SECONDS          uses SECONDS of processor time, then ends.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace varrowen {

namespace {

double processor_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  const bool share = argc == 4 && std::strcmp(argv[1], "share") == 0;
  if (share || (argc == 4 && std::strcmp(argv[1], "hold") == 0)) {
    const auto bytes = std::strtoul(argv[2], nullptr, 10) * 1024 * 1024;
    std::vector<char> memory(bytes);
    // Every page written, so that each is a page of its own, not the kernel's shared zero page.
    for (std::size_t i = 0; i < memory.size(); i += 4096)
      memory[i] = static_cast<char>(i / 4096 + 1);
    if (share && fork() == -1) return 1;
    if (FILE* ready = std::fopen(argv[3], "w")) {
      std::fputs("ready\n", ready);
      std::fclose(ready);
    }
    for (;;) pause();
  }
  if (argc == 3 && std::strcmp(argv[1], "spin") == 0) {
    const double seconds = std::strtod(argv[2], nullptr);
    volatile unsigned long sink = 0;
    while (processor_seconds() < seconds) sink = sink + 1;
    return 0;
  }
  std::fputs("usage: tree_load hold|share MIB READY_FILE | tree_load spin SECONDS\n", stderr);
  return 2;
}
