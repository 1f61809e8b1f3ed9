#pragma once
// The commands of orvane-cli, one entry each: what the command takes and needs,
// the function that runs it, and its usage for "help COMMAND".

#include <string_view>
#include <vector>

namespace orvane::cli {

struct Job;
class Console;

// Runs a checked job; answers the exit code.
using Command_Run = int (*)(Job& job, Console& console);

struct Command_Info {
    std::string_view Name;
    int Arguments;   // positional arguments after the command
    bool Needs_Port; // talks to the board
    bool Needs_Chip; // works on the selected chip
    bool Reads_Hex;  // its argument is a HEX file to read
    Command_Run Run;
    std::string_view Usage; // after "orvane-cli [OPTIONS] "
    std::string_view Help;
};

// nullptr for an unknown command.
const Command_Info* Find_Command(std::string_view name);
const std::vector<Command_Info>& Commands();

} // namespace orvane::cli
