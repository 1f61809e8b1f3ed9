// The --help text and the usage of one command, written from the option table
// and the command table.

#include "cli/cli_options.h"
#include "cli/option_table.h"

namespace orvane::cli {

namespace {

constexpr std::string_view Intro = R"(Usage: orvane-cli [OPTIONS] COMMAND [ARGS]
Programs AT89S / AT89LP microcontrollers through a KOV-ISP V2 programmer board,
with the same board traffic as the ORVANE window.
)";

constexpr std::string_view Exit_Codes = R"(Exit codes:
  0  success (a board that closed the port at the end command, after the
     operation, leaves it so, and a line says that it closed the port)
  1  the operation failed on the chip (blank, verify, program and its read-back,
     lock, signature, no such chip in the socket), compare found the chip
     differs from the file, or the board refused a command ("?") or answered
     it with a reply it does not give
  2  bad usage or bad input (unknown chip; a missing, corrupt or cut-short HEX
     file or one without data; an image larger than the chip; an input that is
     not a regular file or is too large; an output that can't be written);
     nothing is sent to the board
  3  no port, the port won't open (in use by another program, not a serial
     device), a usb: name that fits no adapter plugged in (or several), no
     board answering, or the board stopped answering during the operation
  4  produce stopped on its own records: the unit log, the station database or
     the serial-number state could not be written, or the numbers ran out
  130  stopped by Ctrl-C (the running operation ends after the current exchange
     and the board still gets its end command; a second Ctrl-C ends at once)
  143, 129, 131  stopped by SIGTERM, SIGHUP or SIGQUIT, as by Ctrl-C (128 + the
     signal's number)
  141  stopped because standard output or error was closed (a pipe whose
     reader ended, as in | head): as by SIGTERM, with a line on standard
     error while it can still be written (128 + SIGPIPE, which is ignored)
  With several ports: the highest code of all boards.
  produce: 0 once --count units passed (failed units are logged, not an error),
  130 after Ctrl-C (128 + the signal's number after SIGTERM, SIGHUP, SIGQUIT;
  141 once its output is closed), 3 when a board is not reached or its port
  closes, 4 when the log, the store or the serial-number state can't be written
  (that unit is said NOT RECORDED) or the numbers run out; produce --job and
  job show: 2 when the job can't be read or its image changed.
)";

// "help COMMAND" is the parser's own, not a command of the table.
constexpr std::string_view Help_Listing = "help COMMAND";
constexpr std::string_view Help_Summary = "the usage of one command";

// Where the text of a row starts; a label that leaves less than two spaces
// before it puts the text on the lines below.
constexpr std::size_t Text_Column = 26;

// Calls `each` with every line of a text whose lines end in '\n' or at its end.
template <typename Each> void For_Each_Line(std::string_view text, Each each) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        each(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// One row of a list: the label's lines indented by two, the text's lines from
// Text_Column on, the first beside the label's last line where it fits.
void Add_Row(std::string& out, std::string_view label, std::string_view text) {
    std::string line;
    For_Each_Line(label, [&](std::string_view part) {
        if (!line.empty()) out += line + "\n";
        line = "  " + std::string(part);
    });
    if (!text.empty() && line.size() + 2 > Text_Column) {
        out += line + "\n";
        line.clear();
    }
    For_Each_Line(text, [&](std::string_view part) {
        line.resize(Text_Column, ' ');
        out += line + std::string(part) + "\n";
        line.clear();
    });
    if (!line.empty()) out += line + "\n";
}

// "-p, --port N|PATH|auto", "    --simulate[=CHIP]".
std::string Option_Label(const Option_Rule& rule) {
    std::string label = rule.Short ? std::string{'-', rule.Short, ',', ' '} : "    ";
    label += rule.Name;
    if (rule.Takes == Option_Rule::Needs_Value) label += " " + std::string(rule.Value_Name);
    if (rule.Takes == Option_Rule::Maybe_Value) label += "[=" + std::string(rule.Value_Name) + "]";
    return label;
}

void Add_Options(std::string& out) {
    out += "Options:\n";
    for (const Option_Rule& rule : Option_Rules())
        if (rule.Where == Option_Rule::Listed::Options) Add_Row(out, Option_Label(rule), rule.Help);
}

// Each command with the options listed below it (an option of several
// commands below the first); neighbours without a summary of their own share
// one line.
void Add_Commands(std::string& out) {
    out += "Commands:\n";
    std::string shared;
    for (const Command_Info& c : Commands()) {
        if (c.Summary.empty()) {
            shared += (shared.empty() ? "" : " | ") + std::string(c.Listing);
            continue;
        }
        if (!shared.empty()) Add_Row(out, shared, "");
        shared.clear();
        Add_Row(out, c.Listing, c.Summary);
        for (const Option_Rule& rule : Option_Rules())
            if (rule.Where == Option_Rule::Listed::Under_Command &&
                rule.Commands.substr(0, rule.Commands.find(' ')) == c.Name)
                Add_Row(out, Option_Label(rule), rule.Help);
    }
    if (!shared.empty()) Add_Row(out, shared, "");
    Add_Row(out, Help_Listing, Help_Summary);
}

} // namespace

std::string Help_Text() {
    std::string out(Intro);
    out += "\n";
    Add_Options(out);
    out += "\n";
    Add_Commands(out);
    out += "\n";
    out += Exit_Codes;
    return out;
}

std::string Command_Help(std::string_view command) {
    const Command_Info* c = Find_Command(command);
    if (!c) return {};
    return "Usage: orvane-cli [OPTIONS] " + std::string(c->Usage) + "\n" + std::string(c->Help) +
           "\n\nThe options and exit codes: orvane-cli --help\n";
}

} // namespace orvane::cli
