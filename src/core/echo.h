#pragma once

#include <string_view>

// Writes one diagnostic line to standard output. Lines of concurrent workers never mix.
void echo(std::string_view line);
