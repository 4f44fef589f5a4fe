#include "core/echo.h"

#include <iostream>
#include <mutex>

void echo(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << '\n' << std::flush;
}
