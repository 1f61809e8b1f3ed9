#pragma once
// The simulator's command line: what each option sets, and the help text. The
// options, their help lines and how each is read are one table in
// sim_options.cpp; `orvane-board-sim --help` prints it.

#include "board_model.h"

#include "base/board_commands.h"

#include <string>

namespace orvane::sim {

struct Options {
    std::string Chip = "AT89S52";
    long Baud = 0;
    long Write_Delay_Us = 0;
    std::string Identity = std::string(board::Board_Name);
    std::string Firmware = std::string(Simulated_Firmware);
    std::string Not_Blank = std::string(board::Not_Blank);
    bool Silent = false;
    long Drop = 0;
    long Garble = 0;
    bool Split = false;
    long Split_Gap_Us = 20000;
    long Reply_Latency_Ms = 0;
    long Hangup_After = 0;
    long Hangup_Delay_Ms = 100;
    std::string Trace;
    long Bad_Byte = -1;
    std::string Refuse;       // CODE[:N][+], as Parse_Refusal reads it; empty: none
    std::string Bounce;       // P[:SEED], as Parse_Bounce reads it; empty: none
    std::string Bounce_Kinds; // of f, n, g, as Parse_Bounce_Kinds reads it; empty: f
    std::string Control;

    bool operator==(const Options&) const = default;
};

// Reads the command line into `options`. Answers -1 to go on, else the exit
// code: 0 after printing the help or the version, 2 after a usage error.
int Parse_Options(int argc, char** argv, Options& options);

// What --help prints.
std::string Help_Text();

// Says `what` on standard error, pointing to --help; answers the exit code 2.
int Usage_Error(const std::string& what);

} // namespace orvane::sim
