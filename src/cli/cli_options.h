#pragma once
// The command line of orvane-cli: its options, its commands and the checks made
// before any port is opened. Plain functions over plain values, so they are
// tested without a board, a port or Qt.

#include "base/binary_image.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "operations/image_file.h"
#include "state/job.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::cli {

// "erase,blank,program" -> the steps; false with a reason for an unknown name or
// an empty list.
bool Parse_Steps(std::string_view text, Step_Set& steps, std::string& error);

struct Port_Choice {
    enum class Kind { Slot, Path, Auto, Usb };
    Kind Type = Kind::Slot;
    int Number = 0;     // Slot: 1..8
    std::string Text;   // as given (Path: the device path; Usb: "usb:...")
    std::string Device; // Usb: the adapter's device node, once found
};
// "3" -> slot 3; "auto"; "usb:SERIAL", "usb:VID:PID[:SERIAL]" -> a USB
// adapter by name; anything else with a '/' or that does not look like a
// number is a device path. A number outside 1..8, or a "usb:" name of another
// form, is refused.
bool Parse_Port_Choice(std::string_view text, Port_Choice& wanted, std::string& error);

struct Options {
    std::vector<std::string> Ports;                    // --port, as given, in order
    std::string Chip;                                  // --chip, as given
    std::vector<std::pair<int, std::string>> Com_Maps; // --com N=PATH
    std::string Config;                                // --config
    bool Simulate = false;
    std::string Simulate_Chip; // --simulate=CHIP
    bool Json = false, Quiet = false, Verbose = false, Help = false, Version = false;
    std::string Help_Topic; // help COMMAND: the command asked about
    std::string Format;     // --format hex|bin; empty: by the file's extension
    bool No_Probe = false;  // ports --no-probe: list the slots, open nothing
    bool Probe_All = false; // --port auto and ports ask every device, not only USB adapters
    bool Force = false;     // -F: no signature check before the operation
    bool No_Verify = false; // program --no-verify: no read-back after the writes
    std::string Steps;      // --steps, as given; empty when not given
    int Lock_Level = 0;     // --lock N for auto; 0 when not given
    // produce: --serial FIELD, --serial-overwrite, --log FILE, --count N (0: no
    // limit).
    std::string Serial;
    bool Serial_Overwrite = false;
    std::string Log;
    long Count = 0;
    // produce --repair-serial-state: a serial-number state at odds with the
    // log is rebuilt from the log, not refused.
    bool Repair_Serial_State = false;
    std::string Job;  // produce --job JOB.orvjob: the job gives all of the above
    std::string Note; // job create --note TEXT
    // produce and job create: --store STORE, the station database in place of
    // the log; produce: --station NAME (empty: the host name).
    std::string Store;
    std::string Station;
    // units: --since DATE, --csv, --yield.
    std::string Since;
    bool Csv = false, Yield = false;
    std::string Command;
    std::vector<std::string> Arguments;
};

struct Parse_Outcome {
    bool Ok = false;
    std::string Error;
    Options Opt;
};
// Parses the arguments after the program name. Options may come before or
// after the command; "--" ends the options. Checks the shape of the command line
// (known command, argument count, option values) but no files and no chips.
Parse_Outcome Parse_Arguments(const std::vector<std::string>& args);

// The offered chip with this name, letter case aside; empty when none.
std::string Match_Chip(std::string_view name);

// The steps an auto or produce command runs: --steps (default erase,blank,program,verify),
// with the lock step added when --lock is given. False with a reason when the
// lock step is asked for without a level.
bool Resolve_Auto_Steps(const Options& opt, Step_Set& steps, std::string& error);

// The arguments a gang child gets: the same command for one port, with the chip
// already resolved, reporting in JSON.
std::vector<std::string> Child_Arguments(const Options& opt, const std::string& chip,
                                         const std::string& port);

// The format of an image file: --format when given, else by its extension.
Image_Format Image_Format_For(const Options& opt, const std::string& path);

// --help, written from the option and command tables (cli_help.cpp).
std::string Help_Text();
// The usage of one command (help COMMAND); empty for an unknown command.
std::string Command_Help(std::string_view command);
std::string Version_Text();

} // namespace orvane::cli
