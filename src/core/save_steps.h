#pragma once

#include <string_view>

namespace varrowen {

// Where the time of a page's save goes: each step of a save names itself when it is done, and
// a benchmark that listens times the steps. Nothing listens in the program, where a step costs
// one load of a pointer.
using SaveStepListener = void (*)(std::string_view step);

// `listener` hears every step from now on (none: nothing does). Set it before any save starts.
void listen_to_save_steps(SaveStepListener listener) noexcept;

void save_step_done(std::string_view step) noexcept;

}  // namespace varrowen
