#pragma once

#include "cli/arguments.h"

namespace varrowen {

// `varrowen find QUERY…` and `varrowen index`, in the working directory's output folder. They
// save nothing, so nothing of start-up runs (the failure list stays); index then makes the
// archive page anew. find: 0 when pages were found, 1 when none, 2 for a query that is not
// one; index: 0; 3 when the index cannot be had at all (its reason on standard error).
int run_find(const Invocation& invocation);
int run_index(const Invocation& invocation);

}  // namespace varrowen
