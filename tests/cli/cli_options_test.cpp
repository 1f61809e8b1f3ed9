// The command line's plain parts: argument parsing, the settings defaults and
// the arguments of a gang child.

#include "cli/cli_options.h"
#include "cli/cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using Args = std::vector<std::string>;

// One line mixes the spellings: grouped flags ("-qv"), a value in the next argument ("-c
// at89s52"), after '=' ("--port=2") and attached to the letter ("-p/dev/ttyUSB0"). What is neither
// an option nor an option's value is taken in order: "auto" becomes the command and "in.hex" its
// argument, although options stand around them.
TEST(Cli_Parse, Accepts_Options_Anywhere_And_Every_Spelling) {
    const auto r = Parse_Arguments({"-qv", "auto", "-c", "at89s52", "in.hex", "--port=2",
                                    "-p/dev/ttyUSB0", "--com", "3=/dev/pts/7", "--steps",
                                    "erase,program", "--lock=2", "--json", "--config", "my.kov"});
    ASSERT_TRUE(r.Ok) << r.Error;
    const Options& o = r.Opt;
    // Quiet and verbose don't exclude each other; the parser records both.
    EXPECT_TRUE(o.Quiet && o.Verbose && o.Json && !o.Simulate);
    EXPECT_EQ(o.Command, "auto");
    EXPECT_EQ(o.Arguments, Args{"in.hex"});
    // The chip's name stays as typed. Turning it into the offered spelling is the work of
    // Match_Chip, tested below.
    EXPECT_EQ(o.Chip, "at89s52");
    // A repeated --port adds to the list in the order given, whichever spelling each one used.
    EXPECT_EQ(o.Ports, (Args{"2", "/dev/ttyUSB0"}));
    ASSERT_EQ(o.Com_Maps.size(), 1u);
    // The map is split at '=' and its slot is already a number here, while the ports above are
    // still text.
    EXPECT_EQ(o.Com_Maps[0], (std::pair<int, std::string>{3, "/dev/pts/7"}));
    EXPECT_EQ(o.Steps, "erase,program");
    EXPECT_EQ(o.Lock_Level, 2);
    EXPECT_EQ(o.Config, "my.kov");

    // After '=' the one option sets two fields, the flag and the chip to simulate.
    const auto sim = Parse_Arguments({"--simulate=AT89S51", "detect"});
    ASSERT_TRUE(sim.Ok) << sim.Error;
    EXPECT_TRUE(sim.Opt.Simulate);
    EXPECT_EQ(sim.Opt.Simulate_Chip, "AT89S51");
}

// Each row is a line that must be refused, with a piece of the message that gives the reason.
// Searching for a piece leaves the rest of the wording free to change, yet a line refused for some
// other reason still fails its row.
TEST(Cli_Parse, Refuses_Bad_Command_Lines) {
    struct Case {
        Args args;
        const char* error_part;
    };
    // The number rows stand just outside the accepted ranges: slots 0 and 9 against 1 to 8, lock
    // levels 0 and 4 against 1 to 3, and a count of 0. An option that exists but doesn't fit the
    // command is refused with "belongs to" or "belong to", not as an unknown option, so a new
    // option needs a row for the commands that don't take it.
    const std::vector<Case> cases = {
        {{}, "no command"},
        {{"flash"}, "unknown command 'flash'"},
        {{"program"}, "needs a file"},
        {{"read"}, "OUT.hex"},
        {{"detect", "extra"}, "takes no arguments"},
        {{"lock"}, "lock 1|2|3"},
        {{"lock", "0"}, "1, 2 or 3"},
        {{"lock", "x"}, "1, 2 or 3"},
        {{"auto", "a.hex", "--lock", "4"}, "1, 2 or 3"},
        {{"auto", "a.hex", "--steps", "erase,,verify"}, "unknown step ''"},
        {{"auto", "a.hex", "--steps"}, "--steps needs"},
        {{"program", "a.hex", "--steps", "erase"}, "belong to the auto command"},
        {{"detect", "--port", "0"}, "slots are 1 to 8"},
        {{"detect", "--port", "9"}, "slots are 1 to 8"},
        {{"detect", "--port", "auto", "--port", "2"}, "auto finds one board"},
        {{"detect", "--port", "2", "--port", "2"}, "given twice"},
        {{"read", "o.hex", "-p", "1", "-p", "2"}, "one port at a time"},
        {{"detect", "--simulate", "--port", "1"}, "leave out --port"},
        {{"detect", "--com", "9=/dev/x"}, "N from 1 to 8"},
        {{"detect", "--com", "2"}, "N=PATH"},
        {{"detect", "--chip"}, "--chip needs"},
        {{"detect", "--json=yes"}, "unknown option '--json=yes'"},
        {{"detect", "-x"}, "unknown option '-x'"},
        {{"detect", "--frob"}, "unknown option"},
        {{"program", "a.bin", "--format", "elf"}, "hex or bin"},
        {{"detect", "--format", "bin"}, "--format belongs"},
        {{"detect", "--no-probe"}, "--no-probe belongs"},
        {{"auto", "a.hex", "--no-verify"}, "--no-verify belongs to the program command"},
        {{"verify", "a.hex", "--no-verify"}, "--no-verify belongs to the program command"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "read", "program"}, "'help' takes one command"},
        {{"auto", "a.hex", "--serial", "100:2:1"}, "belong to the produce command"},
        {{"program", "a.hex", "--count", "3"}, "belong to the produce command"},
        {{"produce", "a.hex", "--count", "0"}, "--count needs"},
        {{"produce", "a.hex", "--log"}, "--log needs"},
        {{"produce", "a.hex", "--simulate"}, "name them with --port"},
        {{"produce", "a.hex", "--port", "auto"}, "name them with --port"},
        {{"produce"}, "needs a file"},
        {{"job"}, "'job' needs create or show"},
        {{"job", "make", "j.orvjob", "a.hex"}, "unknown job command 'make' (create or show)"},
        {{"job", "create", "j.orvjob"}, "'job create' needs a job file and an image"},
        {{"job", "create", "j.orvjob", ""}, "'job create' needs a file name"},
        {{"job", "show"}, "'job show' needs one job file"},
        {{"job", "show", "j.orvjob", "a.hex"}, "'job show' needs one job file"},
        {{"job", "show", "j.orvjob", "--steps", "erase"}, "--steps belongs to job create"},
        {{"job", "show", "j.orvjob", "--chip", "AT89S52"}, "--chip belongs to job create"},
        {{"job", "create", "j.orvjob", "a.hex", "--note", "two\nlines"},
         "--note is one line of text"},
        {{"job", "create", "j.orvjob", "a.hex", "--note", " "}, "--note needs a line of text"},
        {{"job", "create", "j.orvjob", "a.hex", "--job", "k.orvjob"},
         "--job belongs to the produce command"},
        {{"program", "a.hex", "--note", "x"}, "--note belongs to job create"},
        {{"produce", "a.hex", "--job", "j.orvjob"}, "produce --job takes no image file"},
        {{"produce", "--job"}, "--job needs a job file"},
    };
    for (const auto& c : cases) {
        const auto r = Parse_Arguments(c.args);
        // All rows share these two checks, so the wanted text is printed to tell which row failed.
        EXPECT_FALSE(r.Ok) << c.error_part;
        EXPECT_NE(r.Error.find(c.error_part), std::string::npos)
            << "got: " << r.Error << " / wanted: " << c.error_part;
    }
}

// In "-qFp3" the letters q and F are flags, and p takes a value, so the rest of the group, "3", is
// its port. In "-vc" the c comes last with nothing attached, so it takes the next argument,
// "at89s51".
TEST(Cli_Parse, Short_Options_Group_And_Take_Their_Value_Attached_Or_Next) {
    const auto grouped = Parse_Arguments({"-qFp3", "detect", "-vc", "at89s51"});
    ASSERT_TRUE(grouped.Ok) << grouped.Error;
    EXPECT_TRUE(grouped.Opt.Quiet && grouped.Opt.Force && grouped.Opt.Verbose);
    EXPECT_EQ(grouped.Opt.Ports, Args{"3"});
    EXPECT_EQ(grouped.Opt.Chip, "at89s51");
    // A value that looks like an option is still the value.
    const auto dashed = Parse_Arguments({"detect", "--config", "--json"});
    ASSERT_TRUE(dashed.Ok) << dashed.Error;
    EXPECT_EQ(dashed.Opt.Config, "--json");
    EXPECT_FALSE(dashed.Opt.Json);
    // --simulate takes a chip only after '=', never the next argument.
    const auto sim = Parse_Arguments({"--simulate", "detect"});
    ASSERT_TRUE(sim.Ok) << sim.Error;
    // If --simulate took the next argument, "detect" would become the chip and the line would be
    // left without a command.
    EXPECT_EQ(sim.Opt.Command, "detect");
    EXPECT_EQ(sim.Opt.Simulate_Chip, "");
    // A flag given a value is no option at all, a value left out is missing.
    struct Case {
        Args args;
        const char* error;
    };
    // The message names the option at fault, not the argument as typed: in "-qz" the q is accepted
    // and only "-z" is reported, and a bare "-p" is reported under its long name, --port.
    for (const Case& c : {Case{{"ports", "--no-probe=1"}, "unknown option '--no-probe=1'"},
                          Case{{"detect", "-qz"}, "unknown option '-z'"},
                          Case{{"detect", "-p"}, "--port needs a value"},
                          Case{{"detect", "--config="}, "--config needs a file name"},
                          Case{{"produce", "a.hex", "--count", "x"}, "--count needs"}}) {
        const auto r = Parse_Arguments(c.args);
        EXPECT_FALSE(r.Ok) << c.error;
        // Searching backwards from position 0 can match only at the start, so the message has to
        // begin with this text but may go on after it.
        EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << "got: " << r.Error;
    }
}

TEST(Cli_Parse, Takes_The_Options_Of_Production) {
    const auto r = Parse_Arguments({"produce", "a.hex", "-p", "1", "-p", "/dev/pts/3", "--serial",
                                    "0x1FF0:4:1000", "--serial-overwrite", "--log", "u.csv",
                                    "--count=12", "--steps", "erase,program", "--lock", "1"});
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Opt.Ports, (Args{"1", "/dev/pts/3"}));
    // The serial setting is kept as one text with its three fields unsplit, whereas --count below
    // arrives as a number.
    EXPECT_EQ(r.Opt.Serial, "0x1FF0:4:1000");
    EXPECT_TRUE(r.Opt.Serial_Overwrite);
    EXPECT_EQ(r.Opt.Log, "u.csv");
    EXPECT_EQ(r.Opt.Count, 12);
    Step_Set steps;
    std::string error;
    ASSERT_TRUE(Resolve_Auto_Steps(r.Opt, steps, error)) << error;
    // Naming steps replaces the default set, so verify is off although a plain automatic run has
    // it. The lock step is not in the list either; it comes from --lock 1.
    EXPECT_TRUE(steps.Has(Step::Erase) && steps.Has(Step::Program) && steps.Has(Step::Lock) &&
                !steps.Has(Step::Verify));
}

TEST(Cli_Parse, A_Job_Is_Made_With_The_Options_Of_Production_And_Run_With_None) {
    const auto made = Parse_Arguments({"job",
                                       "create",
                                       "line.orvjob",
                                       "a.hex",
                                       "--chip",
                                       "at89s52",
                                       "--steps",
                                       "erase,program",
                                       "--lock",
                                       "2",
                                       "--serial",
                                       "0x1FF0:4:1000",
                                       "--serial-overwrite",
                                       "--log",
                                       "u.csv",
                                       "--count",
                                       "5",
                                       "--note",
                                       "rev C",
                                       "--format",
                                       "hex"});
    ASSERT_TRUE(made.Ok) << made.Error;
    // "create" is not a command of its own. It is the first argument of "job", so the job file is
    // at index 1 and the image at index 2.
    EXPECT_EQ(made.Opt.Arguments, (Args{"create", "line.orvjob", "a.hex"}));
    EXPECT_EQ(made.Opt.Note, "rev C");
    EXPECT_EQ(made.Opt.Count, 5);
    EXPECT_TRUE(Parse_Arguments({"job", "show", "line.orvjob", "--json"}).Ok);

    // What belongs to the bench and not to the job may stand beside --job: the ports, the slot
    // maps and the output flags.
    const auto run = Parse_Arguments({"produce", "--job", "line.orvjob", "-p", "1", "-p", "2",
                                      "--com", "1=/dev/pts/3", "--json", "-v", "-q"});
    ASSERT_TRUE(run.Ok) << run.Error;
    EXPECT_EQ(run.Opt.Job, "line.orvjob");
    EXPECT_TRUE(run.Opt.Arguments.empty());
    // What the job sets is not given beside it.
    for (const Args& given :
         {Args{"--chip", "AT89S52"}, Args{"--steps", "erase"}, Args{"--lock", "1"},
          Args{"--serial", "0x1FF0:4:1"}, Args{"--serial-overwrite"}, Args{"--log", "u.csv"},
          Args{"--count", "3"}, Args{"--format", "bin"}}) {
        // Each round adds a single option to a line of the form accepted above, so the refusal can
        // only come from that option.
        Args args = {"produce", "--job", "line.orvjob", "--port", "1"};
        args.insert(args.end(), given.begin(), given.end());
        const auto r = Parse_Arguments(args);
        EXPECT_FALSE(r.Ok) << given[0];
        // The whole message is compared. given[0] is the option without its value, so the first
        // round expects "--chip can't be given with --job: the job sets it".
        EXPECT_EQ(r.Error, given[0] + " can't be given with --job: the job sets it");
    }
}

TEST(Cli_Parse, Help_And_Version_Need_No_Command_And_Double_Dash_Ends_Options) {
    EXPECT_TRUE(Parse_Arguments({"--help"}).Opt.Help);
    EXPECT_TRUE(Parse_Arguments({"-h"}).Ok);
    EXPECT_TRUE(Parse_Arguments({"--version"}).Opt.Version);
    // After "--" even a name that starts with a dash is an argument. The gang test below shows
    // that such a name is refused without it.
    const auto r = Parse_Arguments({"-p", "1", "--", "program", "-odd-name.hex"});
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Opt.Arguments, Args{"-odd-name.hex"});
}

TEST(Cli_Parse, Help_For_One_Command_And_Image_Formats) {
    // Both spellings must fill the same two fields. Neither line gives verify a file, so asking
    // for help has to lift the demand for one.
    for (const Args& args : {Args{"help", "verify"}, Args{"verify", "--help"}}) {
        const auto r = Parse_Arguments(args);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_TRUE(r.Opt.Help);
        EXPECT_EQ(r.Opt.Help_Topic, "verify");
    }
    EXPECT_EQ(Parse_Arguments({"help"}).Opt.Help_Topic, "");
    // Every command has its own usage, naming the command.
    for (const Command_Info& c : Commands()) {
        const std::string text = Command_Help(c.Name);
        // The loop runs over the command table itself, so a command added there without a usage
        // text that starts this way fails here.
        EXPECT_EQ(text.rfind("Usage: orvane-cli [OPTIONS] " + std::string(c.Name), 0), 0u)
            << c.Name;
    }
    EXPECT_EQ(Command_Help("frobnicate"), "");

    struct Case {
        Args args;
        const char* file;
        Image_Format format;
    };
    // The file's extension decides, letter case aside, so "A.BIN" is binary. "bin" alone has no
    // extension and falls back to hex. --format wins over the name both ways: it makes "a.bin" hex
    // and "a.img" binary.
    for (const Case& c :
         {Case{{"program", "a.bin"}, "a.bin", Image_Format::Binary},
          Case{{"program", "A.BIN"}, "A.BIN", Image_Format::Binary},
          Case{{"program", "a.hex"}, "a.hex", Image_Format::Hex},
          Case{{"program", "bin"}, "bin", Image_Format::Hex},
          Case{{"read", "a.bin", "--format", "hex"}, "a.bin", Image_Format::Hex},
          Case{{"checksum", "a.img", "--format=bin"}, "a.img", Image_Format::Binary}}) {
        const auto r = Parse_Arguments(c.args);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(Image_Format_For(r.Opt, c.file), c.format) << c.file;
    }
    // A gang passes the format on to each board's run.
    const auto gang =
        Parse_Arguments({"program", "a.img", "--format", "bin", "-p", "1", "-p", "2"});
    ASSERT_TRUE(gang.Ok) << gang.Error;
    const Args child = Child_Arguments(gang.Opt, "AT89S52", "1");
    const auto format = std::find(child.begin(), child.end(), "--format");
    // This has to stop the test: the next line reads the element after the match, which would lie
    // past the end of the list if the option were absent.
    ASSERT_NE(format, child.end());
    // The value is expected as an argument of its own; a child line with "--format=bin" would not
    // be found by this search.
    EXPECT_EQ(*(format + 1), "bin");
    // And a program without its read-back leaves it out on every board.
    for (const bool no_verify : {false, true}) {
        Args args = {"program", "a.hex", "-p", "1", "-p", "2"};
        if (no_verify) args.push_back("--no-verify");
        const auto parent = Parse_Arguments(args);
        ASSERT_TRUE(parent.Ok) << parent.Error;
        EXPECT_EQ(parent.Opt.No_Verify, no_verify);
        // The child's line is parsed again instead of searched, so it must also be a valid command
        // line. The round without the flag shows that --no-verify is not added on its own.
        const auto one = Parse_Arguments(Child_Arguments(parent.Opt, "AT89S52", "1"));
        ASSERT_TRUE(one.Ok) << one.Error;
        EXPECT_EQ(one.Opt.No_Verify, no_verify);
    }
}

TEST(Cli_Parse, Port_Choices) {
    struct Case {
        const char* text;
        Port_Choice::Kind kind;
        int number;
    };
    // A slot may be written as a bare digit or after "COM" or "com-". "COM9" has the form of a
    // slot but lies outside 1 to 8, so it is taken as a path instead of being refused.
    for (const Case& c :
         {Case{"1", Port_Choice::Kind::Slot, 1}, Case{"8", Port_Choice::Kind::Slot, 8},
          Case{"COM3", Port_Choice::Kind::Slot, 3}, Case{"com-4", Port_Choice::Kind::Slot, 4},
          Case{"auto", Port_Choice::Kind::Auto, 0},
          Case{"/dev/ttyUSB0", Port_Choice::Kind::Path, 0},
          Case{"COM9", Port_Choice::Kind::Path, 0}}) {
        Port_Choice wanted;
        std::string error;
        ASSERT_TRUE(Parse_Port_Choice(c.text, wanted, error)) << c.text;
        EXPECT_EQ(wanted.Type, c.kind) << c.text;
        // Only a slot has a number; for auto and for a path it must be 0, so the kind has to be
        // looked at before the number is used.
        EXPECT_EQ(wanted.Number, c.number) << c.text;
        EXPECT_EQ(wanted.Text, c.text);
    }
    Port_Choice wanted;
    std::string error;
    EXPECT_FALSE(Parse_Port_Choice("", wanted, error));
    // A bare number never falls back to a path: "12" is no slot and is refused, unlike "COM9"
    // above.
    EXPECT_FALSE(Parse_Port_Choice("12", wanted, error));
}

TEST(Cli_Steps, Default_Explicit_And_Lock) {
    auto resolve = [](Args args, Step_Set& steps, std::string& error) {
        // The command and its file go in front, so each call below lists only the options it is
        // about.
        args.insert(args.begin(), {"auto", "a.hex"});
        const auto r = Parse_Arguments(args);
        // The ASSERT macros return without a value and can't be used in a lambda that returns
        // bool, so a failed parse is recorded here and the call goes on.
        EXPECT_TRUE(r.Ok) << r.Error;
        return Resolve_Auto_Steps(r.Opt, steps, error);
    };
    // The same set is passed to each call, so resolving has to replace its contents and not add to
    // them: "verify,detect" must leave just two steps after the call before it left five.
    Step_Set s;
    std::string error;
    ASSERT_TRUE(resolve({}, s, error));
    EXPECT_EQ(s, (Step_Set{Step::Erase, Step::Blank, Step::Program, Step::Verify}));
    // Without --steps the level adds the lock to the four default steps.
    ASSERT_TRUE(resolve({"--lock", "3"}, s, error));
    EXPECT_EQ(s, (Step_Set{Step::Erase, Step::Blank, Step::Program, Step::Verify, Step::Lock}));
    ASSERT_TRUE(resolve({"--steps", "verify,detect"}, s, error));
    // The order on the command line is not kept: "verify,detect" equals a set written the other
    // way round.
    EXPECT_EQ(s, (Step_Set{Step::Detect, Step::Verify}));
    ASSERT_TRUE(resolve({"--steps", "program", "--lock", "1"}, s, error));
    EXPECT_EQ(s, (Step_Set{Step::Program, Step::Lock}));
    // Locking without a level would lock nothing: refused.
    EXPECT_FALSE(resolve({"--steps", "program,lock"}, s, error));
    EXPECT_NE(error.find("--lock"), std::string::npos);
}

TEST(Cli_Chips, Offered_Names_Letter_Case_Aside) {
    // The answer is in the offered spelling whatever case was typed, so the result is the name to
    // use from here on.
    EXPECT_EQ(Match_Chip("at89s52"), "AT89S52");
    EXPECT_EQ(Match_Chip("AT89LP4052"), "AT89LP4052");
    EXPECT_EQ(Match_Chip("AT89C2051"), ""); // in the catalogue, but not offered
    EXPECT_EQ(Match_Chip("AT89S5"), "");
}

TEST(Cli_Gang, Child_Arguments_Parse_Back_To_One_Port) {
    const auto parent = Parse_Arguments({"-v", "--config", "c.kov", "--com", "5=/dev/pts/9", "-p",
                                         "1", "-p", "/dev/pts/3", "auto", "-x.hex", "--steps",
                                         "erase,program", "--lock", "2"});
    ASSERT_FALSE(parent.Ok); // "-x.hex" reads as an option without "--"
    // "--" has to come last among the options, because everything after it is an argument. The
    // same file name that spoiled the line above is accepted this way.
    const auto ok = Parse_Arguments({"-vF", "--config", "c.kov", "--com", "5=/dev/pts/9", "-p", "1",
                                     "-p", "/dev/pts/3", "auto", "--steps", "erase,program",
                                     "--lock", "2", "--", "-x.hex"});
    ASSERT_TRUE(ok.Ok) << ok.Error;
    // The parent names two ports, but the child's line must carry only the one passed in, and the
    // chip also comes from the call. Parsing the line with the same parser shows that a child
    // process would accept it.
    const auto child = Parse_Arguments(Child_Arguments(ok.Opt, "AT89S52", "/dev/pts/3"));
    ASSERT_TRUE(child.Ok) << child.Error;
    const Options& c = child.Opt;
    EXPECT_EQ(c.Ports, Args{"/dev/pts/3"});
    EXPECT_EQ(c.Chip, "AT89S52");
    // The parent's line has no --json: the child's line adds it, while verbose is passed on as the
    // parent had it.
    EXPECT_TRUE(c.Json && c.Verbose && !c.Quiet);
    EXPECT_TRUE(c.Force); // a forced run is forced on every board
    EXPECT_EQ(c.Config, "c.kov");
    // The slot maps go along whole, even though this child's port is a path and uses none of them.
    EXPECT_EQ(c.Com_Maps, ok.Opt.Com_Maps);
    EXPECT_EQ(c.Command, "auto");
    // The name survives the second parse only if the child's line puts its own "--" in front of
    // it.
    EXPECT_EQ(c.Arguments, Args{"-x.hex"});
    // The steps are passed on as the text given, without the lock. The child gets the level beside
    // them and works out the lock step itself, as the parent would.
    EXPECT_EQ(c.Steps, "erase,program");
    EXPECT_EQ(c.Lock_Level, 2);
}

} // namespace
} // namespace orvane::cli
