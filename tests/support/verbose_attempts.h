#pragma once

#include "core/verbosity.h"

namespace varrowen {

// Every failed attempt says why on standard error at once, as under -v, in a test program that
// includes this: the cases read those lines, and a failing case shows them.
inline const struct VerboseAttempts {
  VerboseAttempts() { set_verbosity(Verbosity::verbose); }
} verbose_attempts;

}  // namespace varrowen
