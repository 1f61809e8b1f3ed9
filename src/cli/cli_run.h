#pragma once
// orvane-cli's main program: checks the command line, then runs the command on
// one board, or on several at once (one child process per port).

namespace orvane::cli {

int Run_Cli(int argc, char** argv);

} // namespace orvane::cli
