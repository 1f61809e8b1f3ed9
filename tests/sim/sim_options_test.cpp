// The simulator's command line: each option lands in its own field, bad values
// are refused with the reason, and the help lists every option in one column.

#include "sim_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::sim {
namespace {

using Args = std::vector<std::string>;

// What one run of the parser left behind. Code is -1 when the program should go on with the
// options in Got, 0 when help or the version was printed, and 2 when the command line was refused.
struct Parsed {
    int Code = 0;
    Options Got;
    std::string Out, Err;
};

// Runs the parser as main would, with the program's name in front. The arguments are taken by
// value because argv holds pointers into these strings. The name must be inserted before those
// pointers are collected, since inserting can move the strings.
Parsed Parse(Args args) {
    args.insert(args.begin(), "orvane-board-sim");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // A real argv ends with a null pointer. It is not counted in the number passed on, which comes
    // from args and not from argv.
    argv.push_back(nullptr);
    Parsed parsed;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    parsed.Code = Parse_Options(static_cast<int>(args.size()), argv.data(), parsed.Got);
    parsed.Out = ::testing::internal::GetCapturedStdout();
    parsed.Err = ::testing::internal::GetCapturedStderr();
    return parsed;
}

TEST(Sim_Options, EachOptionSetsItsOwnField) {
    const std::string help = Help_Text();
    const struct {
        Args Given;
        std::function<void(Options&)> Expect;
    } cases[] = {
        {{}, [](Options&) {}},
        {{"--chip", "AT89C2051"}, [](Options& o) { o.Chip = "AT89C2051"; }},
        {{"--baud", "9600"}, [](Options& o) { o.Baud = 9600; }},
        {{"--write-delay-us", "250"}, [](Options& o) { o.Write_Delay_Us = 250; }},
        {{"--identity", "kov-isp v2"}, [](Options& o) { o.Identity = "kov-isp v2"; }},
        {{"--firmware", "V9"}, [](Options& o) { o.Firmware = "V9"; }},
        {{"--silent"}, [](Options& o) { o.Silent = true; }},
        {{"--drop", "3"}, [](Options& o) { o.Drop = 3; }},
        {{"--garble", "4"}, [](Options& o) { o.Garble = 4; }},
        {{"--split"}, [](Options& o) { o.Split = true; }},
        {{"--split-gap-us", "5"}, [](Options& o) { o.Split_Gap_Us = 5; }},
        {{"--reply-latency-ms", "16"}, [](Options& o) { o.Reply_Latency_Ms = 16; }},
        {{"--hangup-after", "7"}, [](Options& o) { o.Hangup_After = 7; }},
        {{"--hangup-delay-ms", "0"}, [](Options& o) { o.Hangup_Delay_Ms = 0; }},
        {{"--trace", "t.log"}, [](Options& o) { o.Trace = "t.log"; }},
        {{"--fail-verify-at", "1a"}, [](Options& o) { o.Bad_Byte = 0x1A; }},
        {{"--fail-verify-at", "FFFF"}, [](Options& o) { o.Bad_Byte = 0xFFFF; }},
        {{"--control", "ctl"}, [](Options& o) { o.Control = "ctl"; }},
        {{"--refuse", "10"}, [](Options& o) { o.Refuse = "10"; }},
        {{"--refuse", "28:6+"}, [](Options& o) { o.Refuse = "28:6+"; }},
        {{"--bounce", "20"}, [](Options& o) { o.Bounce = "20"; }},
        {{"--bounce", "100:4294967295"}, [](Options& o) { o.Bounce = "100:4294967295"; }},
        {{"--bounce-kinds", "gnf"}, [](Options& o) { o.Bounce_Kinds = "gnf"; }},
        // A value that looks like an option is still the value.
        {{"--identity", "--silent", "--split"},
         [](Options& o) {
             o.Identity = "--silent";
             o.Split = true;
         }},
        {{"--baud", "1", "--baud", "2"}, [](Options& o) { o.Baud = 2; }},
    };
    for (const auto& c : cases) {
        const std::string name = c.Given.empty() ? "(none)" : c.Given[0];
        Options expected;
        c.Expect(expected);
        const Parsed parsed = Parse(c.Given);
        EXPECT_EQ(parsed.Code, -1) << name << ": " << parsed.Err;
        EXPECT_TRUE(parsed.Got == expected) << name;
        EXPECT_EQ(parsed.Out + parsed.Err, "") << name;
        if (!c.Given.empty()) {
            EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name;
        }
    }
}

TEST(Sim_Options, BadValuesAreRefusedWithTheReason) {
    const struct {
        Args Given;
        std::string Says;
    } cases[] = {
        {{"--baud", "fast"}, "--baud needs a number"},
        {{"--baud", "-1"}, "--baud needs a number"},
        {{"--baud", "12x"}, "--baud needs a number"},
        {{"--baud", ""}, "--baud needs a number"},
        {{"--drop", "99999999999999999999"}, "--drop needs a number"},
        {{"--hangup-after"}, "--hangup-after needs a number"},
        {{"--fail-verify-at", "10000"}, "--fail-verify-at needs a hex address"},
        {{"--fail-verify-at", "-1"}, "--fail-verify-at needs a hex address"},
        {{"--fail-verify-at", "1G"}, "--fail-verify-at needs a hex address"},
        {{"--fail-verify-at"}, "--fail-verify-at needs a hex address"},
        {{"--chip"}, "--chip needs a value"},
        {{"--control"}, "--control needs a value"},
        {{"--refuse", "1"}, "--refuse needs CODE[:N][+], a command's two hex digits"},
        {{"--refuse", "2X"}, "--refuse needs CODE[:N][+], a command's two hex digits"},
        {{"--refuse", "28:0"}, "--refuse needs CODE[:N][+], a command's two hex digits"},
        {{"--refuse", "28:"}, "--refuse needs CODE[:N][+], a command's two hex digits"},
        {{"--refuse", "28:+"}, "--refuse needs CODE[:N][+], a command's two hex digits"},
        {{"--bounce", "101"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce", "-5"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce", "20:"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce", "20:x"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce", "20:4294967296"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce", "20:1:f"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce"}, "--bounce needs P[:SEED], a per cent 0-100 and a seed"},
        {{"--bounce-kinds", ""}, "--bounce-kinds needs kinds of f, n and g, each once"},
        {{"--bounce-kinds", "ff"}, "--bounce-kinds needs kinds of f, n and g, each once"},
        {{"--bounce-kinds", "x"}, "--bounce-kinds needs kinds of f, n and g, each once"},
        {{"--nope"}, "unknown option --nope"},
        {{"chip"}, "unknown option chip"},
        {{"--silent", "yes"}, "unknown option yes"}, // a flag takes no value
        {{"--Chip", "AT89S52"}, "unknown option --Chip"},
        // The first fault ends the parse, even before a --help.
        {{"--baud", "x", "--help"}, "--baud needs a number"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.Given);
        EXPECT_EQ(parsed.Code, 2) << c.Says;
        EXPECT_EQ(parsed.Err, "orvane-board-sim: " + c.Says + " (see --help)\n");
        EXPECT_EQ(parsed.Out, "") << c.Says;
    }
}

// Help and the version end the parse with code 0 and leave the error stream empty. In the third
// case "--help" comes before "--nope", so the unknown option is never reached.
TEST(Sim_Options, HelpAndVersionEndTheParse) {
    for (const Args& given :
         {Args{"--help"}, Args{"-h"}, Args{"--baud", "1", "--help", "--nope"}}) {
        const Parsed parsed = Parse(given);
        EXPECT_EQ(parsed.Code, 0) << given[0];
        EXPECT_EQ(parsed.Out, Help_Text()) << given[0];
        EXPECT_EQ(parsed.Err, "") << given[0];
    }
    const Parsed version = Parse({"--version"});
    EXPECT_EQ(version.Code, 0);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. The version itself isn't pinned.
    EXPECT_EQ(version.Out.rfind("orvane-board-sim ", 0), 0u) << version.Out;
    EXPECT_EQ(version.Out.back(), '\n');
}

TEST(Sim_Options, HelpListsEveryOptionInOneColumn) {
    // Option lines: two spaces, the option and its value, the text from column
    // 24 on. Their further lines start in that column or indented from it.
    constexpr std::size_t Column = 23;
    std::istringstream text(Help_Text());
    std::string line;
    int options = 0;
    bool in_options = false;
    while (std::getline(text, line)) {
        if (line.rfind("  -", 0) == 0) {
            in_options = true;
            ++options;
            ASSERT_GT(line.size(), Column) << line;
            EXPECT_EQ(line[Column - 1], ' ') << line;
            EXPECT_NE(line[Column], ' ') << line;
            // The option the line names is one the parser takes.
            std::string usage = line.substr(2, Column - 2);
            usage.erase(usage.find_last_not_of(' ') + 1);
            const std::size_t space = usage.find(' ');
            Args given{usage.substr(0, space)};
            // A value each takes: a number, a command's code, a kind of bounce.
            if (space != std::string::npos)
                given.push_back(given[0] == "--refuse"         ? "10"
                                : given[0] == "--bounce-kinds" ? "f"
                                                               : "0");
            EXPECT_NE(Parse(given).Code, 2) << line;
        } else if (in_options && !line.empty()) {
            EXPECT_GE(line.find_first_not_of(' '), Column) << line;
        } else if (in_options) {
            in_options = false;
        }
    }
    EXPECT_GT(options, 0);
}

} // namespace
} // namespace orvane::sim
