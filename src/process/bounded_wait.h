#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "process/child_process.h"
#include "process/resource_watch.h"

namespace varrowen {

// How a bounded wait for a child program ended.
struct BoundedWait {
  std::optional<int> status;  // as ChildProcess::wait_for gives it, when the child ended
  std::string bound;          // otherwise the bound it passed; it has been killed for it
};

// A bound kept elsewhere (the door's on the network): its cause once it is reached.
using OtherBound = std::function<std::optional<std::string>()>;

// Waits for `child` to end within `time_limit`, with its process tree checked against
// `limits` (and `other`, when given) every ResourceWatch::kCheckInterval. Past any bound the child
// is killed with its whole tree, and the bound named: "memory limit 1024 MiB reached", "processor
// time limit 60 s reached", "wkhtmltopdf ran past 300 s and was killed" (`program` names the
// child: "it" where the caller names it already, as in "pandoc: it ran past 2 s …").
BoundedWait wait_within_bounds(ChildProcess& child, const std::string& program,
                               std::chrono::seconds time_limit, const ResourceLimits& limits,
                               const OtherBound& other = {});

}  // namespace varrowen
