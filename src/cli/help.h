#pragma once

#include <string>

#include "cli/arguments.h"

namespace varrowen {

// What the command line says about itself. The program's files, the number of attempts per
// page and the exit statuses in these texts come from the constants the code runs on.
std::string command_line_usage();  // the forms of the command line
std::string command_line_help();   // the usage, the options, examples, files and exit statuses
// The help of one command; the general help for Verb::help.
std::string command_help(Invocation::Verb verb);
std::string version_line();  // the program's name and version, as the window title has them

}  // namespace varrowen
