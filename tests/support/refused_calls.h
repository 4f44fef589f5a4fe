#pragma once

#include <initializer_list>

namespace varrowen {

// Makes the kernel refuse `calls` with `error` in this process and all it starts, as an older
// kernel (ENOSYS) or a sandbox or container (EPERM) does; it cannot be taken back, so it is
// meant for a process of the test's own. False when it cannot.
bool refuse_system_calls(std::initializer_list<long> calls, int error);

}  // namespace varrowen
