#include "cli/commands.h"

#include "cli/gang.h"
#include "cli/job.h"
#include "cli/produce.h"
#include "cli/single_run.h"

namespace orvane::cli {

namespace {

using R = Single_Run;

// A command that opens no board, or only looks at the ports.
template <R::Step Step> int Alone(Job& job, Console& console) {
    Single_Run run(job, console);
    return run.Run(Step);
}

// An operation on the chip: on one board, or on each of several at once.
template <R::Operation Operation, R::Step Done = &R::Done>
int On_Boards(Job& job, Console& console) {
    if (job.Ports.size() > 1) return Run_Gang(job, console);
    Single_Run run(job, console);
    return run.Run_On_Board(Operation, Done);
}

int Produce(Job& job, Console& console) {
    Produce_Setup setup{job.Opt,
                        job.Chip,
                        job.Chip_Index,
                        job.Steps,
                        job.Ports,
                        std::move(job.Image),
                        job.Parsed.Code_End};
    return Run_Produce(setup, console);
}

constexpr std::string_view Produce_Usage =
    "produce [--port P]... [--steps ...] [--lock N] [--serial FIELD]\n"
    "        [--serial-overwrite] [--log FILE.csv] [--count N] IN.hex|IN.bin\n"
    "  FIELD: ADDR:LEN:START[:STEP][:FORMAT], FORMAT be, le, bcd or ascii";

const std::vector<Command_Info> Table = {
    {"chips", 0, false, false, false, Alone<&R::Chips>, "chips",
     "Lists the offered chips with signature, size, address range and\n"
     "write-page size."},
    {"ports", 0, false, false, false, Alone<&R::Ports>, "ports [--no-probe]",
     "Lists COM-1 to COM-8 with the device each maps to (its /dev/serial/by-id\n"
     "name when it has one) and asks each device that is there with \"90\"\n"
     "whether it is the board. --no-probe opens nothing."},
    {"identify", 0, true, false, false, On_Boards<&R::Identify>, "identify",
     "Asks the board for its identity and firmware text."},
    {"detect", 0, true, true, false, On_Boards<&R::Detect>, "detect",
     "Reads the chip's signature and checks it against the chosen chip."},
    {"erase", 0, true, true, false, On_Boards<&R::Just<Mode::Erase>>, "erase", "Erases the chip."},
    {"blank", 0, true, true, false, On_Boards<&R::Just<Mode::Blank>>, "blank",
     "Checks that the chip is blank (every byte FF) up to its top."},
    {"read-lock", 0, true, true, false, On_Boards<&R::Read_Lock>, "read-lock",
     "Reads the lock bits of the chip."},
    {"lock", 1, true, true, false, On_Boards<&R::Lock>, "lock 1|2|3",
     "Writes lock level 1, 2 or 3 (the lower bits are set with it) and reads\n"
     "the lock bits back."},
    {"read", 1, true, true, false, On_Boards<&R::Read, &R::Save_Read>,
     "read [--format hex|bin] OUT.hex|OUT.bin",
     "Reads the chip from 0 to its top and saves the image: Intel HEX, or the\n"
     "bare bytes for a .bin file."},
    {"program", 1, true, true, true, On_Boards<&R::Just<Mode::Program>>,
     "program [--format hex|bin] IN.hex|IN.bin",
     "Loads the file and programs it. A .bin file is a binary image from\n"
     "address 0; one larger than the chip is refused."},
    {"verify", 1, true, true, true, On_Boards<&R::Just<Mode::Verify>, &R::Report_Verified>,
     "verify [--format hex|bin] IN.hex|IN.bin",
     "Loads the file and compares the chip with it; the first mismatch is\n"
     "reported."},
    {"auto", 1, true, true, true, On_Boards<&R::Auto, &R::Auto_Done>,
     "auto [--steps detect,erase,blank,program,verify,lock] [--lock 1|2|3] IN.hex|IN.bin",
     "Runs the chosen steps in order, stopping at the first that fails.\n"
     "Default steps: erase,blank,program,verify; --lock N adds the lock step."},
    {"checksum", 1, false, true, true, Alone<&R::Checksum>,
     "checksum [--format hex|bin] IN.hex|IN.bin",
     "Prints the CRC-32 and the 16-bit byte sum of the image from 0 to the\n"
     "chip's top (bytes the file leaves out count as FF). Needs no board."},
    {"produce", 1, true, true, true, Produce, Produce_Usage,
     "Programs chip after chip on every port at once: waits for the chip, runs\n"
     "the steps, logs the unit (with its serial number), waits until the chip is\n"
     "taken out. Ends after N passed units, or on Ctrl-C once the running step is\n"
     "done."},
};

} // namespace

const std::vector<Command_Info>& Commands() {
    return Table;
}

const Command_Info* Find_Command(std::string_view name) {
    for (const auto& c : Commands())
        if (c.Name == name) return &c;
    return nullptr;
}

} // namespace orvane::cli
