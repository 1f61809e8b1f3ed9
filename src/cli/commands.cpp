/*
 * Ties every command name to the function that runs it, to what must be made ready first, and to
 * the texts that help and the bash completion show. Prepare in job.cpp looks the name up with
 * Find_Command and goes by the entry's flags to decide whether an image is read and whether a
 * missing chip or port stops the job. The entry's Run then gets the prepared Job and answers the
 * exit code. Small adapters bring the steps of Single_Run and the production run to that one
 * signature, while the job, store and units commands bring functions of their own. The table is
 * constant, so lookups share no changing state.
 */
#include "cli/commands.h"

#include "cli/gang.h"
#include "cli/job.h"
#include "cli/job_command.h"
#include "cli/produce.h"
#include "cli/single_run.h"
#include "cli/store_command.h"

namespace orvane::cli {

namespace {

using R = Single_Run;

// A command that opens no board, or only looks at the ports.
template <R::Step Step> int Alone(Job& job, Console& console) {
    // The step is a template argument, not a function argument, so each use in the table becomes a
    // plain function that fits Command_Run, a bare function pointer with no room for extra data.
    // The ports in the job are not looked at here: the rows that use this leave Needs_Port false,
    // and Prepare then skips Resolve_Ports.
    Single_Run run(job, console);
    return run.Run(Step);
}

// An operation on the chip: on one board, or on each of several at once.
template <R::Operation Operation, R::Step Done = &R::Done>
int On_Boards(Job& job, Console& console) {
    // With two ports or more, Operation and Done are not used in this process. Run_Gang starts the
    // program again once for each port, with that one port in its arguments, and the exit code is
    // the highest of them: with ports 3 and 4 where one board ends with 0 and the other with 1,
    // the answer is 1. A count of zero is normal too: with --simulate Prepare returns before the
    // ports are resolved, so the list stays empty and the single run below is taken.
    if (job.Ports.size() > 1) return Run_Gang(job, console);
    Single_Run run(job, console);
    return run.Run_On_Board(Operation, Done);
}

// Unlike On_Boards, this hands all the ports to one Run_Produce call and starts no child process
// for each. The setup is filled by position, so the order here must follow the fields of
// Produce_Setup. Steps was filled by Check_Inputs, which resolves it for produce as it does for
// auto. The image is given away with std::move, so nothing after this may count on job.Image still
// holding it.
int Produce(Job& job, Console& console) {
    Produce_Setup setup{job.Opt,
                        job.Chip,
                        job.Chip_Index,
                        job.Steps,
                        job.Ports,
                        std::move(job.Image),
                        job.Parsed.Code_End};
    // The setup is a local of this function, so it lives exactly as long as the call: nothing
    // started by the run may still refer to it once the exit code is back.
    return Run_Produce(setup, console);
}

// Only the first form goes without the program's name, because the usage is shown after
// "orvane-cli [OPTIONS] ". The second form starts a line of its own and has to spell that out.
constexpr std::string_view Produce_Usage =
    "produce [--port P]... [--steps ...] [--lock N] [--serial FIELD]\n"
    "        [--serial-overwrite] [--log FILE.csv | --store STORE [--station NAME]]\n"
    "        [--count N] [--repair-serial-state] IN.hex|IN.bin\n"
    "   or: orvane-cli [OPTIONS] produce --job JOB.orvjob [--port P]... [--station NAME]\n"
    "        [--repair-serial-state]\n"
    "  FIELD: ADDR:LEN:START[:STEP][:FORMAT], FORMAT be, le, bcd or ascii\n"
    "  STORE: sqlite:PATH, or postgresql://[user@]host[:port]/dbname[?host=/socket/dir]";

// The two forms take different numbers of arguments: create has a job and an image after it, show
// just a job. That is why the row of this command gives -1 as its count.
constexpr std::string_view Job_Usage =
    "job create JOB.orvjob IN.hex|IN.bin --chip NAME\n"
    "        [--steps ...] [--lock N] [--serial FIELD] [--serial-overwrite]\n"
    "        [--log FILE.csv | --store STORE] [--count N] [--note TEXT]\n"
    "        [--format hex|bin]\n"
    "   or: orvane-cli [OPTIONS] job show JOB.orvjob";

// What the completion offers for an argument.
constexpr Value_Completion Image_Files{Value_Completion::Kind::Files, "hex ihx bin"};
// These are the same for every chip. Level 3 is offered even when the chosen chip has no Lock
// Bit3; Check_Inputs is what refuses it then.
constexpr Value_Completion Lock_Levels{Value_Completion::Kind::Words, "1 2 3"};
// Offered for the second argument of the job command, since its first is the word create or show.
constexpr Value_Completion Job_Files{Value_Completion::Kind::Files, "orvjob"};
constexpr Value_Completion Store_Files{Value_Completion::Kind::Files, "db sqlite"};

// Rows are filled by position, and the three bools are Needs_Port, Needs_Chip and Reads_Hex:
// swapping two still compiles but changes what Prepare demands. checksum has false, true, true: no
// board, but a chip, since the image is checked against that chip's top. read has Reads_Hex false
// because its file is written, not loaded. Row order matters as well: erase, blank and read-lock
// have an empty Summary and share one line in --help only while they stay neighbours. The texts
// are views, so they must point at literals or other storage that lasts as long as the program.
const std::vector<Command_Info> Table = {
    {"chips", 0, false, false, false, Alone<&R::Chips>, "chips",
     "Lists the offered chips with signature, size, address range and\n"
     "write-page size.",
     "chips", "the offered chips with signature, size and page size"},
    {"ports", 0, false, false, false, Alone<&R::Ports>, "ports [--no-probe]",
     "Lists COM-1 to COM-8 with the device each maps to (its /dev/serial/by-id\n"
     "name when it has one) and asks each device that is there with \"90\"\n"
     "whether it is the board. --no-probe opens nothing.",
     "ports",
     "the COM slots and the device each maps to (which answer\n"
     "as the board)"},
    {"identify", 0, true, false, false, On_Boards<&R::Identify>, "identify",
     "Asks the board for its identity and firmware text.", "identify",
     "the board's identity and firmware text"},
    {"detect", 0, true, true, false, On_Boards<&R::Detect>, "detect",
     "Reads the chip's signature and checks it against the chosen chip.", "detect",
     "signature check"},
    {"erase", 0, true, true, false, On_Boards<&R::Just<Mode::Erase>>, "erase", "Erases the chip.",
     "erase", ""},
    {"blank", 0, true, true, false, On_Boards<&R::Just<Mode::Blank>>, "blank",
     "Checks that the chip is blank (every byte FF) up to its top.", "blank", ""},
    {"read-lock", 0, true, true, false, On_Boards<&R::Read_Lock>, "read-lock",
     "Reads the lock bits of the chip.", "read-lock", ""},
    {"lock", 1, true, true, false, On_Boards<&R::Lock>, "lock 1|2|3",
     "Writes lock level 1, 2 or 3 (the lower bits are set with it) and reads\n"
     "the lock bits back.",
     "lock 1|2|3", "set that lock level (lower bits follow), then lock", Lock_Levels},
    {"read", 1, true, true, false, On_Boards<&R::Read, &R::Save_Read>,
     "read [--format hex|bin] OUT.hex|OUT.bin",
     "Reads the chip from 0 to its top and saves the image: Intel HEX, or the\n"
     "bare bytes for a .bin file.",
     "read OUT.hex|OUT.bin",
     "read the chip, save 0 to the chip's top (through a\n"
     "symbolic link to its target; never over anything but\n"
     "a regular file); prints the CRC-32 read",
     Image_Files},
    {"program", 1, true, true, true, On_Boards<&R::Just<Mode::Program>, &R::Written_Done>,
     "program [--format hex|bin] [--no-verify] IN.hex|IN.bin",
     "Loads the file, programs it and reads back what it wrote (the traffic of\n"
     "verify over the same range): a difference fails the program as verify\n"
     "fails, and a pass prints the image's CRC-32 over the image's range.\n"
     "--no-verify leaves the read-back out and ends \"Written, not verified.\"\n"
     "(exit 0). A .bin file is a binary image from address 0; one larger\n"
     "than the chip is refused.",
     "program IN.hex|IN.bin", "load the file, program, read it back", Image_Files},
    {"verify", 1, true, true, true, On_Boards<&R::Just<Mode::Verify>, &R::Report_Verified>,
     "verify [--format hex|bin] IN.hex|IN.bin",
     "Loads the file and compares the chip with it; the first mismatch is\n"
     "reported.",
     "verify IN.hex|IN.bin", "load the file, verify; a pass prints the image's CRC-32",
     Image_Files},
    {"compare", 1, true, true, true, On_Boards<&R::Compare>,
     "compare [--format hex|bin] IN.hex|IN.bin",
     "Loads the file and reads the chip over the file's range (the traffic of\n"
     "verify, read to the end of the range) and lists every range where the\n"
     "chip differs: its bytes, and its bits that differ each way (0->1: the\n"
     "chip has 0 where the file has 1, as on a chip that was not erased; 1->0:\n"
     "the chip has 1 where the file has 0). Exit 0 when the chip matches the\n"
     "file, 1 when it does not.",
     "compare IN.hex|IN.bin",
     "load the file, read the chip over its range and list\n"
     "every range that differs (bytes, bits 0->1 and 1->0)",
     Image_Files},
    {"auto", 1, true, true, true, On_Boards<&R::Auto, &R::Written_Done>,
     "auto [--steps detect,erase,blank,program,verify,lock] [--lock 1|2|3] IN.hex|IN.bin",
     "Runs the chosen steps in order, stopping at the first that fails.\n"
     "Default steps: erase,blank,program,verify; --lock N adds the lock step.\n"
     "A program step with no verify step after it is read back as program\n"
     "reads it back.",
     "auto IN.hex|IN.bin [--steps detect,erase,blank,program,verify,lock] [--lock 1|2|3]",
     "the automatic run with those steps\n"
     "(default: erase,blank,program,verify; --lock adds lock)",
     Image_Files},
    {"checksum", 1, false, true, true, Alone<&R::Checksum>,
     "checksum [--format hex|bin] IN.hex|IN.bin",
     "Prints the CRC-32 and the 16-bit byte sum of the image from 0 to the\n"
     "chip's top (bytes the file leaves out count as FF), as the window's Read\n"
     "Checksum gives them, and over the image's own range, as program and\n"
     "verify give them. Needs no board.",
     "checksum IN.hex|IN.bin",
     "CRC-32 and 16-bit byte sum of the image from 0 to the\n"
     "chip's top (bytes the file leaves out count as FF)",
     Image_Files},
    {"produce", 1, true, true, true, Produce, Produce_Usage,
     "Programs chip after chip on every port at once: waits for the chip, runs\n"
     "the steps, logs the unit (with its serial number), waits until the chip is\n"
     "taken out. Ends after N passed units, or on Ctrl-C once the running step is\n"
     "done. With --job, a job file (orvane-cli help job) gives the chip, the image\n"
     "and every option of production but the ports.",
     "produce IN.hex|IN.bin [--port P]... [--steps ...] [--lock N] [--serial FIELD]\n"
     "       [--serial-overwrite] [--log FILE.csv] [--count N]\n"
     "produce --job JOB.orvjob [--port P]...",
     "production: on every port at once, wait for the chip\n"
     "(its signature is asked for every half second), run\n"
     "the steps (default erase,blank,program,verify), log the\n"
     "unit, wait until the chip is taken out, start over.\n"
     "Ends after N passed units (--count) or on Ctrl-C once\n"
     "the running step is done, with a summary",
     Image_Files},
    {"job",
     -1,
     false,
     false,
     false,
     Run_Job_Command,
     Job_Usage,
     "A production job file holds everything a run needs, so that a run at the\n"
     "bench takes the chip, image, steps and serial numbers chosen for it and\n"
     "nothing else (orvane-cli produce --job JOB.orvjob).\n"
     "create checks the image, the chip, the steps, the serial field and the log\n"
     "as produce would, then writes the job with the image's size and CRC-32. The\n"
     "image and the log (default orvane-units.csv beside the job) are kept\n"
     "relative to the job's folder when they lie in it. A job made again is\n"
     "replaced; a file that is no job is not.\n"
     "show prints a job and whether its image is still the one recorded (exit 2\n"
     "when it is not).",
     "job show JOB.orvjob\n"
     "job create JOB.orvjob IN.hex|IN.bin --chip NAME\n"
     "    [--steps ...] [--lock N] [--format hex|bin]",
     "a production job file: create checks the\n"
     "image, chip, steps, serial field and log as\n"
     "produce would and keeps them with the image's\n"
     "size and CRC-32; show prints a job and checks\n"
     "its image",
     {Value_Completion::Kind::Words, "create show"},
     {Job_Files, Image_Files}},
    {"store",
     2,
     false,
     false,
     false,
     Run_Store_Command,
     "store init STORE",
     "Makes the station database STORE that produce --store keeps its serial\n"
     "numbers and units in: sqlite:PATH (the file is made), or\n"
     "postgresql://[user@]host[:port]/dbname (the database and its role are\n"
     "there; see the README). Its schema is versioned: a store that has this\n"
     "schema already is left as it is, a newer one is refused.",
     "store init STORE",
     "make the station database (sqlite:PATH or\n"
     "postgresql://[user@]host[:port]/dbname); run again, it\n"
     "changes nothing",
     {Value_Completion::Kind::Words, "init"}},
    {"units", 1, false, false, false, Run_Units_Command,
     "units STORE [--since DATE] [--csv] [--yield]",
     "Prints the units a station database holds, every station's, in the order\n"
     "they were recorded: as lines, as CSV (--csv: the log's columns with the\n"
     "station) or as unit events (--json); then the serial numbers still pending\n"
     "(in a unit now, or aborted when their station died in one). --yield\n"
     "prints passed, failed and yield by day, station and port instead.",
     "units STORE [--since DATE] [--csv] [--yield]",
     "the units of a station database, every station's;\n"
     "--yield: passed, failed and yield by day, station, port"},
};

} // namespace

// The reference is to the one table, which is built when the program starts up. Code that runs in
// the initialisation of another file's globals can't rely on it being filled yet; from main on it
// is complete.
const std::vector<Command_Info>& Commands() {
    return Table;
}

// The whole name must match, case included: "read" does not find read-lock, and "Read" finds
// nothing. The first match wins, so a second row with the same name would never be reached.
// Prepare uses the pointer without testing it, so a command name has to be known to be in the
// table before Prepare is called.
const Command_Info* Find_Command(std::string_view name) {
    // The loop variable must stay a reference: its address is handed out, and the address of a
    // copy would be dead once the function returns. As it is, the pointer stays good as long as
    // the table does, and the caller must not delete it.
    for (const auto& c : Commands())
        if (c.Name == name) return &c;
    // An empty name ends here too, as every row has a name.
    return nullptr;
}

} // namespace orvane::cli
