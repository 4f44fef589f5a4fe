#pragma once

namespace varrowen {

// How much the program says beyond its results and errors, process-wide: the command line
// sets it once from -q or -v, before any worker starts; the window keeps `normal`.
enum class Verbosity {
  quiet,    // results and errors only (the command line then prints no pane text)
  normal,   // a failed page says why
  verbose,  // every failed attempt says why
};

void set_verbosity(Verbosity verbosity);
Verbosity verbosity();

}  // namespace varrowen
