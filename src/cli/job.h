#pragma once
// A job of orvane-cli: the command line once it and its inputs have been
// checked, before any port is opened.

#include "base/atomic_file.h"
#include "base/code_buffer.h"
#include "base/intel_hex.h"
#include "cli/cli_options.h"

#include <string>
#include <vector>

namespace orvane::cli {

struct Job {
    Options Opt;
    const Command_Info* Cmd = nullptr;
    std::string Chip; // an offered chip, or empty for commands that need none
    int Chip_Index = 0;
    Step_Set Steps;
    std::vector<Port_Choice> Ports;
    Cell_Buffer Image; // the HEX file, read once, before any port is opened
    Hex_Parse_Result Parsed;
    Atomic_File Output; // read's output, created before the board is asked anything
    // What was left out of the input with a warning (settings lines that
    // can't be taken), said once before the command runs.
    std::vector<std::string> Warnings;
};

struct Outcome {
    int Code = Exit_Ok;
    std::string Error;
};

// The settings file the command line reads its defaults from: --config, else
// the default one.
std::string Settings_Path(const Options& o);

// Checks everything that can be checked without a board: the chip, the files
// (read whole, once), the output (created), the steps and that a port is
// named. No port is opened, so a refused job sends nothing.
Outcome Prepare(Job& job);

} // namespace orvane::cli
