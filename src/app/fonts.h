#pragma once

namespace varrowen {

// Maps the window's Windows font families onto installed ones. "宋体" and "楷体" are not found
// on Linux and would otherwise be drawn in a Latin face with empty boxes or the wrong style.
// Call before the first widget is made.
void install_font_substitutions();

}  // namespace varrowen
