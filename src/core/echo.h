#pragma once

#include <string_view>

namespace varrowen {

// Writes one diagnostic line to standard output. Lines of concurrent workers never mix.
void echo(std::string_view line);

// Switches the echo on (the default) or off. The command line switches it off: its standard
// output carries the pane's text alone.
void set_echo_enabled(bool enabled);

}  // namespace varrowen
