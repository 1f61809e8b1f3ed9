#pragma once
// The commands of orvane-cli, one entry each: what the command takes and needs,
// the function that runs it, its usage for "help COMMAND", its line in --help
// and what the bash completion offers for its argument.

#include <array>
#include <string_view>
#include <vector>

namespace orvane::cli {

struct Job;
class Console;

// What the bash completion offers for a value: nothing, one of the words, a
// comma-separated list of the words (each at most once), the files with one of
// the extensions (and folders), the offered chips, or the ports.
struct Value_Completion {
    enum class Kind { Nothing, Words, Word_List, Files, Chips, Ports };
    Kind What = Kind::Nothing;
    std::string_view Words{}; // Words, Word_List: the words; Files: the extensions
    bool operator==(const Value_Completion&) const = default;
};

// Runs a checked job; answers the exit code.
using Command_Run = int (*)(Job& job, Console& console);

struct Command_Info {
    std::string_view Name;
    // Positional arguments after the command; -1: they depend on the first
    // (job create JOB IMAGE, job show JOB), checked by the command line's checks.
    int Arguments;
    bool Needs_Port; // talks to the board
    bool Needs_Chip; // works on the selected chip
    bool Reads_Hex;  // its argument is a HEX file to read
    Command_Run Run;
    std::string_view Usage; // after "orvane-cli [OPTIONS] "
    std::string_view Help;
    // Its entry in the command list of --help: the command with what it takes,
    // and what it does, one string a line. Neighbours without a Summary share
    // one line: "erase | blank | read-lock".
    std::string_view Listing;
    std::string_view Summary;
    Value_Completion Argument{}; // for its argument
    // For its second and third arguments (job create JOB IMAGE).
    std::array<Value_Completion, 2> Later{};
};

// nullptr for an unknown command.
const Command_Info* Find_Command(std::string_view name);
const std::vector<Command_Info>& Commands();

} // namespace orvane::cli
