#pragma once

namespace varrowen {

// The command line: `varrowen [options] save|search|batch …`. Runs the window's commands in
// this thread with the pane's text on standard output and gives the exit status:
// 0 all done, 1 a page not saved, 2 usage error or input refused, 3 a failure no command
// handles (its reason on standard error); 130/143 when ended by SIGINT/SIGTERM, 141 when
// standard output was closed. The arguments are read whole before anything is done, so that
// a usage error or a help changes no file. Touches no GUI toolkit, so it runs without a display.
int run_command_line(int argc, char** argv);

}  // namespace varrowen
