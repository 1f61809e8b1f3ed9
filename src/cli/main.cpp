/*
 * Hands the command line to Run_Cli and returns its exit code.
 */
#include "cli/cli_run.h"

int main(int argc, char** argv) {
    return orvane::cli::Run_Cli(argc, argv);
}
