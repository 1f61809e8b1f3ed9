/*
 * Turns the command line into an Options value and prints the help, both from one table, so an
 * option's parsing and its help text can't drift apart. Parse_Options looks up each argument with
 * Find_Option and lets the entry's Kind decide what happens; Take_Value checks a value and stores
 * it through the entry's member pointer. Parse_Options answers -1 when the program should go on,
 * and otherwise the exit code.
 */
#include "sim_options.h"

#include "wire_faults.h"

#include "orvane_version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace orvane::sim {

namespace {

// Printed as it stands, so its line breaks are set by hand; Help_Text puts the option lines
// between this and Help_Tail.
constexpr std::string_view Help_Head =
    "Usage: orvane-board-sim [options]\n"
    "A simulated KOV-ISP V2 programmer board on a pseudo-terminal. The first line\n"
    "printed is the device path to open; the board then answers the commands sent\n"
    "to it (CR-ended lines, one CR-ended reply each) until SIGTERM or SIGINT.\n"
    "Unknown, empty or malformed commands are answered \"?\".\n"
    "\n";

// Repeats the exit codes that Usage_Error and sim_main.cpp give, so a change there belongs here
// too.
constexpr std::string_view Help_Tail =
    "\n"
    "Exit status: 0 after SIGTERM or SIGINT, --hangup-after or unplug; 1 when the\n"
    "terminal can't be made; 2 on bad options.\n";

// The column where the help of an option starts.
constexpr std::size_t Help_Column = 23;

// Flag takes no value, Help and Version end the parsing, and every other kind uses up the next
// argument. A new kind with a value needs its case in Take_Value, which refuses kinds it doesn't
// know, and its wording in Value_Wanted.
enum class Kind { Flag, Text, Number, Hex_Address, Refusal, Bounce, Bounce_Kinds, Help, Version };

// One row of the table. Takes tells which of the three member pointers is set; they are followed
// without a null check, so rows are made with the helper functions below, which keep kind and
// pointer together. Those helpers fill the fields by position, so the order here matters.
struct Option {
    std::string_view Usage; // the option and its value, as the help shows them
    Kind Takes = Kind::Flag;
    std::string_view Help; // its lines, '\n' between them
    bool Options::*Flag = nullptr;
    std::string Options::*Text = nullptr;
    long Options::*Number = nullptr; // a Number or a Hex_Address

    // Cuts at the first space: "--baud N" gives "--baud". Without a space find answers npos and
    // the whole text is the name.
    std::string_view Name() const { return Usage.substr(0, Usage.find(' ')); }
};

// A flag can be switched on from the command line but not off again.
constexpr Option Flag(std::string_view usage, bool Options::*field, std::string_view help) {
    return {usage, Kind::Flag, help, field, nullptr, nullptr};
}
// Any text will do as the value, even an empty one or one that looks like an option.
constexpr Option Text(std::string_view usage, std::string Options::*field, std::string_view help) {
    return {usage, Kind::Text, help, nullptr, field, nullptr};
}
// A decimal number, 0 or more.
constexpr Option Number(std::string_view usage, long Options::*field, std::string_view help) {
    return {usage, Kind::Number, help, nullptr, nullptr, field};
}
// A hex address, 0 to FFFF.
constexpr Option Hex_Address(std::string_view usage, long Options::*field, std::string_view help) {
    return {usage, Kind::Hex_Address, help, nullptr, nullptr, field};
}
// A refusal as Parse_Refusal reads it, kept as given.
constexpr Option Refusal_Rule(std::string_view usage, std::string Options::*field,
                              std::string_view help) {
    return {usage, Kind::Refusal, help, nullptr, field, nullptr};
}
// A bounce as Parse_Bounce or its kinds as Parse_Bounce_Kinds read them, kept
// as given.
constexpr Option Bounce_Text(std::string_view usage, Kind kind, std::string Options::*field,
                             std::string_view help) {
    return {usage, kind, help, nullptr, field, nullptr};
}
// Sets no member pointer, since these options end the parsing instead of storing something.
constexpr Option Action(std::string_view usage, Kind kind, std::string_view help) {
    return {usage, kind, help};
}

// In the order the help lists them.
constexpr Option Option_Table[] = {
    Text("--chip NAME", &Options::Chip,
         "chip in the socket, a catalogue name (default AT89S52);\n"
         "'none' is an empty socket (reads FF, stores nothing)"),
    Number("--baud N", &Options::Baud, "pace every character both ways at N baud, 10 bits each"),
    Number("--write-delay-us N", &Options::Write_Delay_Us, "extra time for each \"11\" write"),
    Text("--identity TEXT", &Options::Identity, "the answer to \"90\" (default \"KOV-ISP V2\")"),
    Text("--firmware TEXT", &Options::Firmware,
         "the answer to \"91\" (default \"V2.1.0 (simulated)\")"),
    Text("--not-blank TEXT", &Options::Not_Blank,
         "the answer to \"28\" for 8 bytes that are not all FF (default \"Not blank\")"),
    Flag("--silent", &Options::Silent, "never answer"),
    Number("--drop K", &Options::Drop, "no reply to the K-th command (from 1)"),
    Number("--garble K", &Options::Garble, "the K-th reply has its first character changed to '#'"),
    Flag("--split", &Options::Split, "every reply in three pieces with gaps between them"),
    Number("--split-gap-us N", &Options::Split_Gap_Us,
           "the gap between the pieces (default 20000)"),
    Number("--reply-latency-ms N", &Options::Reply_Latency_Ms,
           "hold each reply until N ms after its last character,\n"
           "then hand it over at once (a USB adapter's latency timer)"),
    Number("--hangup-after K", &Options::Hangup_After,
           "after serving K commands close the terminal and exit"),
    Number("--hangup-delay-ms N", &Options::Hangup_Delay_Ms,
           "wait this long before that close (default 100)"),
    Text("--trace FILE", &Options::Trace, "log \"> CMD\", \"< REPLY\" and \"! no reply\" lines"),
    Hex_Address("--fail-verify-at A", &Options::Bad_Byte,
                "the byte at hex address A stays FF whatever is written"),
    Refusal_Rule("--refuse CODE[:N][+]", &Options::Refuse,
                 "answer \"?\" to the commands of that code (\"10\", \"28\";\n"
                 "\"01\" the select code) and do nothing: every one, only\n"
                 "the N-th (from 1), or the N-th and every one after"),
    Bounce_Text("--bounce P[:SEED]", Kind::Bounce, &Options::Bounce,
                "each signature read (\"23\") bounces, as through a bad\n"
                "contact, with P per cent chance (0-100), drawn from a\n"
                "generator seeded with SEED (default 1)"),
    Bounce_Text("--bounce-kinds K", Kind::Bounce_Kinds, &Options::Bounce_Kinds,
                "what a bounce does, drawn evenly from K: f reads\n"
                "FFFFFF (the default), n gets no reply, g has a\n"
                "character turned into another hex digit (\"fng\": all)"),
    Text("--control FIFO", &Options::Control,
         "socket commands, one a line, read while the board runs\n"
         "(the FIFO is made when missing):\n"
         "  insert [CHIP] [fail-verify-at A]  put a fresh chip in\n"
         "  remove [FILE]  take the chip out (FILE: dump it first)\n"
         "  dump FILE      write the flash, 0 to the top, as binary\n"
         "  set ADDR HEX   the bytes HEX (two digits a byte) into\n"
         "                 the flash from hex address ADDR\n"
         "  send TEXT      put TEXT on the wire unasked, \\r a carriage\n"
         "                 return (a late reply: send Ok\\r)\n"
         "  unplug         pull the cable: close the terminal and exit\n"
         "  silent         answer nothing from now on\n"
         "files are written whole (temporary file, then rename); each\n"
         "command done is traced as \"# COMMAND\""),
    Action("--help", Kind::Help, "show this text"),
    Action("--version", Kind::Version, "show the version"),
};

// Names must match in full, so "--baud=9600" is unknown. The pointer goes into the constant table
// and stays good for the whole run; null means no such option.
const Option* Find_Option(std::string_view name) {
    // The short form has no row of its own, so the help doesn't list it.
    if (name == "-h") name = "--help";
    const auto found = std::find_if(std::begin(Option_Table), std::end(Option_Table),
                                    [&](const Option& option) { return option.Name() == name; });
    return found == std::end(Option_Table) ? nullptr : &*found;
}

// Leaves `value` alone on failure, so the default in Options survives.
bool Parse_Number(const char* text, long& value) {
    char* end = nullptr;
    // strtol sets errno when the number is out of range but doesn't clear it on success, so an old
    // error would otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // `end == text` catches a text without digits and `*end` catches leftovers, as in "12x".
    if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
    value = v;
    return true;
}

// "1FF" gives 511, and strtol also takes a leading "0x" in base 16. No errno is needed: a number
// too big for a long comes back as the largest long, which the FFFF limit refuses.
bool Parse_Hex_Address(const char* text, long& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 16);
    if (end == text || *end != '\0' || v < 0 || v > 0xFFFF) return false;
    value = v;
    return true;
}

// Sets the option from its value; false when the value won't do.
bool Take_Value(const Option& option, const char* value, Options& options) {
    // The option was the last argument and has no value behind it.
    if (value == nullptr) return false;
    switch (option.Takes) {
    case Kind::Text:
        options.*(option.Text) = value;
        return true;
    case Kind::Number:
        return Parse_Number(value, options.*(option.Number));
    case Kind::Hex_Address:
        return Parse_Hex_Address(value, options.*(option.Number));
    case Kind::Refusal: {
        // Parsed just to check it; the text is stored and sim_main.cpp parses it again. That later
        // call passes over a text it can't read, so a bad one has to be reported here.
        Refusal refusal;
        if (!Parse_Refusal(value, refusal)) return false;
        options.*(option.Text) = value;
        return true;
    }
    case Kind::Bounce:
    case Kind::Bounce_Kinds: {
        // A scratch rule that is thrown away; the check decides whether the text is kept.
        Bounce_Rule rule;
        const bool valid = option.Takes == Kind::Bounce ? Parse_Bounce(value, rule)
                                                        : Parse_Bounce_Kinds(value, rule);
        if (!valid) return false;
        options.*(option.Text) = value;
        return true;
    }
    default:
        return false;
    }
}

// Completes the message "OPTION needs ...", so each text has to read on from there.
std::string Value_Wanted(const Option& option) {
    switch (option.Takes) {
    case Kind::Number:
        return "a number";
    case Kind::Hex_Address:
        return "a hex address";
    case Kind::Refusal:
        return "CODE[:N][+], a command's two hex digits";
    case Kind::Bounce:
        return "P[:SEED], a per cent 0-100 and a seed";
    case Kind::Bounce_Kinds:
        return "kinds of f, n and g, each once";
    default:
        return "a value";
    }
}

} // namespace

// Works from left to right and stops at the first error. A repeated option with a value overwrites
// the earlier one, and --help ends the parsing before later arguments are looked at, though a bad
// argument ahead of it still wins.
int Parse_Options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Option* option = Find_Option(arg);
        if (option == nullptr) return Usage_Error("unknown option " + arg);
        switch (option->Takes) {
        case Kind::Help:
            std::fputs(Help_Text().c_str(), stdout);
            return 0;
        case Kind::Version:
            // The two literals are joined at compile time, so ORVANE_VERSION has to be a string
            // literal.
            std::puts("orvane-board-sim " ORVANE_VERSION);
            return 0;
        case Kind::Flag:
            options.*(option->Flag) = true;
            break;
        default:
            // The next argument is taken as the value whatever it looks like: "--trace --split"
            // names a file "--split".
            if (!Take_Value(*option, i + 1 < argc ? argv[i + 1] : nullptr, options))
                return Usage_Error(arg + " needs " + Value_Wanted(*option));
            // Steps over the value, which would otherwise be looked up as an option.
            ++i;
            break;
        }
    }
    return -1;
}

// Lays out each option as its usage, padded to Help_Column, followed by its help. Further help
// lines are indented to the same column.
std::string Help_Text() {
    std::string text(Help_Head);
    for (const Option& option : Option_Table) {
        std::string line = "  " + std::string(option.Usage);
        // "  --baud N" has 10 characters and is padded to 23. A usage too long for the column
        // still gets one space before its help.
        line.resize(std::max(Help_Column, line.size() + 1), ' ');
        std::string_view help = option.Help;
        for (;;) {
            // On the last line find answers npos, so substr takes the rest and the loop ends after
            // adding it.
            const std::size_t end = help.find('\n');
            line += help.substr(0, end);
            text += line + '\n';
            if (end == std::string_view::npos) break;
            help.remove_prefix(end + 1);
            // Replaces the usage with blanks, so the option's name appears on its first line
            // alone.
            line.assign(Help_Column, ' ');
        }
    }
    text += Help_Tail;
    return text;
}

// Answers the exit code for bad options, so callers can report and return in one statement. It
// writes to standard error because standard output is where a client looks for the device path.
int Usage_Error(const std::string& what) {
    std::fprintf(stderr, "orvane-board-sim: %s (see --help)\n", what.c_str());
    return 2;
}

} // namespace orvane::sim
