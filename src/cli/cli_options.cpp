#include "cli/cli_options.h"

#include "base/catalogue.h"
#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "orvane_version.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <algorithm>
#include <cctype>

namespace orvane::cli {

namespace {

bool Parse_Int(std::string_view text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

const std::vector<Command_Info>& Commands() {
    static const std::vector<Command_Info> table = {
        {"chips", 0, false, false, false},   {"ports", 0, false, false, false},
        {"identify", 0, true, false, false}, {"detect", 0, true, true, false},
        {"erase", 0, true, true, false},     {"blank", 0, true, true, false},
        {"read-lock", 0, true, true, false}, {"lock", 1, true, true, false},
        {"read", 1, true, true, false},      {"program", 1, true, true, true},
        {"verify", 1, true, true, true},     {"auto", 1, true, true, true},
        {"checksum", 1, false, true, true},  {"produce", 1, true, true, true},
    };
    return table;
}

const Command_Info* Find_Command(std::string_view name) {
    for (const auto& c : Commands())
        if (c.Name == name) return &c;
    return nullptr;
}

bool Parse_Steps(std::string_view text, Auto_Steps& steps, std::string& error) {
    Auto_Steps out;
    bool any = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        const std::string_view name = text.substr(start, end - start);
        if (name == "detect")
            out.Detect = true;
        else if (name == "erase")
            out.Erase = true;
        else if (name == "blank")
            out.Blank = true;
        else if (name == "program")
            out.Program = true;
        else if (name == "verify")
            out.Verify = true;
        else if (name == "lock")
            out.Lock = true;
        else {
            error = "unknown step '" + std::string(name) +
                    "' (steps: detect,erase,blank,program,verify,lock)";
            return false;
        }
        any = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (!any) {
        error = "--steps needs at least one step";
        return false;
    }
    steps = out;
    return true;
}

bool Parse_Port_Spec(std::string_view text, Port_Spec& wanted, std::string& error) {
    if (text.empty()) {
        error = "--port needs a value: a COM slot 1-8, a device path or auto";
        return false;
    }
    wanted = {};
    wanted.Text = std::string(text);
    if (text == "auto") {
        wanted.Type = Port_Spec::Auto;
        return true;
    }
    const bool numeric =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric) {
        int n = 0;
        if (!Parse_Int(text, n) || n < 1 || n > 8) {
            error = "COM slot " + std::string(text) + " does not exist (slots are 1 to 8)";
            return false;
        }
        wanted.Type = Port_Spec::Slot;
        wanted.Number = n;
        return true;
    }
    // "COM3" and "COM-3" name a slot as the window does.
    const std::string upper = Upper(text);
    if (upper.rfind("COM", 0) == 0) {
        std::string_view rest = std::string_view(upper).substr(3);
        if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
        int n = 0;
        if (Parse_Int(rest, n) && n >= 1 && n <= 8) {
            wanted.Type = Port_Spec::Slot;
            wanted.Number = n;
            return true;
        }
    }
    wanted.Type = Port_Spec::Path;
    return true;
}

Parse_Outcome Parse_Arguments(const std::vector<std::string>& args) {
    Parse_Outcome out;
    Options& o = out.Opt;
    std::vector<std::string> positional;
    bool steps_given = false;
    auto fail = [&](std::string text) {
        out.Ok = false;
        out.Error = std::move(text);
        return out;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        }
        // The value of an option: after '=', attached to a short option, or the
        // next argument.
        std::string name;
        std::optional<std::string> value;
        if (a.rfind("--", 0) == 0) {
            const auto eq = a.find('=');
            name = a.substr(0, eq);
            if (eq != std::string::npos) value = a.substr(eq + 1);
        } else if (a.size() > 1 && a[0] == '-') {
            // Short options; flags may be grouped (-qv), -p and -c take a value.
            for (std::size_t k = 1; k < a.size(); ++k) {
                const char c = a[k];
                if (c == 'q')
                    o.Quiet = true;
                else if (c == 'v')
                    o.Verbose = true;
                else if (c == 'h')
                    o.Help = true;
                else if (c == 'F')
                    o.Force = true;
                else if (c == 'p' || c == 'c') {
                    name = c == 'p' ? "--port" : "--chip";
                    if (k + 1 < a.size()) value = a.substr(k + 1);
                    break;
                } else {
                    return fail("unknown option '-" + std::string(1, c) + "'");
                }
            }
            if (name.empty()) continue;
        } else {
            positional.push_back(a);
            continue;
        }

        auto take = [&](std::string& into) -> bool {
            if (value) {
                into = *value;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        auto no_value = [&]() { return !value.has_value(); };

        std::string v;
        if (name == "--port") {
            if (!take(v))
                return fail("--port needs a value: a COM slot 1-8, a device path or auto");
            o.Ports.push_back(v);
        } else if (name == "--chip") {
            if (!take(v) || v.empty()) return fail("--chip needs a chip name");
            o.Chip = v;
        } else if (name == "--com") {
            if (!take(v)) return fail("--com needs N=PATH");
            std::pair<int, std::string> map;
            std::string error;
            if (!Parse_Com_Option(v, map.first, map.second, error)) return fail(error);
            o.Com_Maps.push_back(map);
        } else if (name == "--config") {
            if (!take(v) || v.empty()) return fail("--config needs a file name");
            o.Config = v;
        } else if (name == "--simulate") {
            o.Simulate = true;
            if (value) o.Simulate_Chip = *value;
        } else if (name == "--steps") {
            if (!take(v)) return fail("--steps needs a list such as erase,blank,program,verify");
            Auto_Steps steps;
            std::string error;
            if (!Parse_Steps(v, steps, error)) return fail(error);
            o.Steps = v;
            steps_given = true;
        } else if (name == "--lock") {
            if (!take(v)) return fail("--lock needs a level: 1, 2 or 3");
            int n = 0;
            if (!Parse_Int(v, n) || n < 1 || n > 3)
                return fail("--lock wants 1, 2 or 3, not '" + v + "'");
            o.Lock_Level = n;
        } else if (name == "--format") {
            if (!take(v) || (v != "hex" && v != "bin")) return fail("--format wants hex or bin");
            o.Format = v;
        } else if (name == "--no-probe" && no_value()) {
            o.No_Probe = true;
        } else if (name == "--serial") {
            if (!take(v) || v.empty()) return fail("--serial needs ADDR:LEN:START[:STEP][:FORMAT]");
            o.Serial = v;
        } else if (name == "--serial-overwrite" && no_value()) {
            o.Serial_Overwrite = true;
        } else if (name == "--log") {
            if (!take(v) || v.empty()) return fail("--log needs a file name");
            o.Log = v;
        } else if (name == "--count") {
            int n = 0;
            if (!take(v) || !Parse_Int(v, n) || n < 1)
                return fail("--count needs a number of units from 1 up");
            o.Count = n;
        } else if (name == "--json" && no_value()) {
            o.Json = true;
        } else if (name == "--quiet" && no_value()) {
            o.Quiet = true;
        } else if (name == "--verbose" && no_value()) {
            o.Verbose = true;
        } else if (name == "--force" && no_value()) {
            o.Force = true;
        } else if (name == "--help" && no_value()) {
            o.Help = true;
        } else if (name == "--version" && no_value()) {
            o.Version = true;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }

    // "help COMMAND", and "COMMAND --help", give the command's own usage.
    if (!positional.empty() && positional.front() == "help") {
        if (positional.size() > 2) return fail("'help' takes one command");
        o.Help = true;
        if (positional.size() == 2) o.Help_Topic = positional[1];
    } else if (o.Help && !positional.empty()) {
        o.Help_Topic = positional.front();
    }
    if (!o.Help_Topic.empty() && !Find_Command(o.Help_Topic))
        return fail("unknown command '" + o.Help_Topic + "'");
    if (o.Help || o.Version) {
        out.Ok = true;
        return out;
    }
    if (positional.empty()) return fail("no command given");
    o.Command = positional.front();
    o.Arguments.assign(positional.begin() + 1, positional.end());
    const Command_Info* cmd = Find_Command(o.Command);
    if (!cmd) return fail("unknown command '" + o.Command + "'");
    if (static_cast<int>(o.Arguments.size()) != cmd->Arguments) {
        if (cmd->Arguments == 0) return fail("'" + o.Command + "' takes no arguments");
        if (o.Command == "lock") return fail("'lock' needs a level: lock 1|2|3");
        if (o.Arguments.empty())
            return fail("'" + o.Command + "' needs a file: orvane-cli " + o.Command +
                        (o.Command == "read" ? " OUT.hex" : " IN.hex"));
        return fail("'" + o.Command + "' takes one file");
    }
    if (o.Command == "lock") {
        int n = 0;
        if (!Parse_Int(o.Arguments[0], n) || n < 1 || n > 3)
            return fail("'lock' wants 1, 2 or 3, not '" + o.Arguments[0] + "'");
    }
    if (cmd->Arguments == 1 && o.Command != "lock" && o.Arguments[0].empty())
        return fail("'" + o.Command + "' needs a file name");
    if (!o.Format.empty() && !cmd->Reads_Hex && o.Command != "read")
        return fail("--format belongs to the commands that take an image file");
    if (o.No_Probe && o.Command != "ports") return fail("--no-probe belongs to the ports command");
    const bool produce = o.Command == "produce";
    if ((steps_given || o.Lock_Level) && o.Command != "auto" && !produce)
        return fail("--steps and --lock belong to the auto command and to produce");
    if ((!o.Serial.empty() || o.Serial_Overwrite || !o.Log.empty() || o.Count) && !produce)
        return fail(
            "--serial, --serial-overwrite, --log and --count belong to the produce command");
    if (produce && o.Simulate)
        return fail(
            "produce needs boards whose socket is filled and emptied: name them with --port");

    if (o.Simulate && !o.Ports.empty())
        return fail("--simulate brings its own board: leave out --port");
    std::vector<std::string> seen;
    for (const auto& p : o.Ports) {
        Port_Spec wanted;
        std::string error;
        if (!Parse_Port_Spec(p, wanted, error)) return fail(error);
        if (wanted.Type == Port_Spec::Auto && produce)
            return fail("produce works on the ports it is given: name them with --port N|PATH");
        if (wanted.Type == Port_Spec::Auto && o.Ports.size() > 1)
            return fail("--port auto finds one board; name the ports to program several");
        if (std::find(seen.begin(), seen.end(), p) != seen.end())
            return fail("--port " + p + " is given twice");
        seen.push_back(p);
    }
    if (o.Ports.size() > 1 && (o.Command == "ports" || o.Command == "chips" ||
                               o.Command == "checksum" || o.Command == "read"))
        return fail("'" + o.Command + "' works with one port at a time");
    out.Ok = true;
    return out;
}

std::string Match_Chip(std::string_view name) {
    const std::string upper = Upper(name);
    for (std::string_view chip : Offered_Chips)
        if (chip == upper) return std::string(chip);
    return {};
}

bool Resolve_Auto_Steps(const Options& opt, Auto_Steps& steps, std::string& error) {
    Auto_Steps s;
    if (opt.Steps.empty()) {
        s.Erase = s.Blank = s.Program = s.Verify = true;
    } else if (!Parse_Steps(opt.Steps, s, error)) {
        return false;
    }
    if (opt.Lock_Level) s.Lock = true;
    if (s.Lock && !opt.Lock_Level) {
        error = "the lock step needs a level: --lock 1|2|3";
        return false;
    }
    steps = s;
    return true;
}

std::vector<std::string> Child_Arguments(const Options& opt, const std::string& chip,
                                         const std::string& port) {
    std::vector<std::string> a = {"--json", "--port", port};
    if (!chip.empty()) a.insert(a.end(), {"--chip", chip});
    if (!opt.Config.empty()) a.insert(a.end(), {"--config", opt.Config});
    for (const auto& [slot, path] : opt.Com_Maps)
        a.insert(a.end(), {"--com", std::to_string(slot) + "=" + path});
    if (opt.Verbose) a.push_back("--verbose");
    if (opt.Quiet) a.push_back("--quiet");
    if (opt.Force) a.push_back("--force");
    if (!opt.Steps.empty()) a.insert(a.end(), {"--steps", opt.Steps});
    if (!opt.Format.empty()) a.insert(a.end(), {"--format", opt.Format});
    if (opt.Lock_Level) a.insert(a.end(), {"--lock", std::to_string(opt.Lock_Level)});
    a.push_back("--");
    a.push_back(opt.Command);
    a.insert(a.end(), opt.Arguments.begin(), opt.Arguments.end());
    return a;
}

std::string Help_Text() {
    return R"(Usage: orvane-cli [OPTIONS] COMMAND [ARGS]
Programs AT89S / AT89LP microcontrollers through a KOV-ISP V2 programmer board,
with the same board traffic as the ORVANE window.

Options:
  -p, --port N|PATH|auto  COM slot 1-8, a device path, or auto (probe every slot
                          with "90" and take the one that answers the board's
                          identity); default: the settings file's port. Given
                          several times: gang programming, one board per port
  -c, --chip NAME         an offered chip name; default: the settings file's chip
      --com N=PATH        map a COM slot to a device (repeatable)
      --config FILE       settings file to read (the command line never writes it)
      --simulate[=CHIP]   run against a simulated board (chip in the socket: CHIP,
                          else --chip)
      --format hex|bin    the image file's format; default: by its extension
                          (.bin is a binary image from address 0, anything else
                          Intel HEX)
      --no-probe          ports: list the slots without opening any device
      --json              one JSON object per line on stdout: progress events and
                          the result
  -F, --force             no signature check: by default every command on a chip
                          first reads the signature (as detect does) and stops
                          when the socket does not hold the chosen chip
  -q, --quiet             only errors
  -v, --verbose           the wire traffic on standard error
  -h, --help              this text
      --version           the program's version

Commands:
  chips                   the offered chips with signature, size and page size
  ports                   the COM slots and the device each maps to (which answer
                          as the board)
  identify                the board's identity and firmware text
  detect                  signature check
  erase | blank | read-lock
  lock 1|2|3              set that lock level (lower bits follow), then lock
  read OUT.hex|OUT.bin    read the chip, save 0 to the chip's top (through a
                          symbolic link to its target; never over anything but
                          a regular file); prints the CRC-32 read
  program IN.hex|IN.bin   load the file, program
  verify IN.hex|IN.bin    load the file, verify; a pass prints the image's CRC-32
  auto IN.hex|IN.bin [--steps detect,erase,blank,program,verify,lock] [--lock 1|2|3]
                          the automatic run with those steps
                          (default: erase,blank,program,verify; --lock adds lock)
  checksum IN.hex|IN.bin  CRC-32 and 16-bit byte sum of the image from 0 to the
                          chip's top (bytes the file leaves out count as FF)
  produce IN.hex|IN.bin [--port P]... [--steps ...] [--lock N] [--serial FIELD]
         [--serial-overwrite] [--log FILE.csv] [--count N]
                          production: on every port at once, wait for the chip
                          (its signature is asked for every half second), run
                          the steps (default erase,blank,program,verify), log the
                          unit, wait until the chip is taken out, start over.
                          Ends after N passed units (--count) or on Ctrl-C once
                          the running step is done, with a summary
      --serial ADDR:LEN:START[:STEP][:FORMAT]
                          put a serial number into each unit's image: LEN bytes at
                          ADDR (hex), counting from START by STEP (default 1);
                          FORMAT be or le (binary), bcd, or ascii (decimal
                          digits); default be. Bytes the file fills there (a
                          .bin: all up to its end) are refused unless
                          --serial-overwrite. Only a passed unit
                          uses up its number; the next number is kept in
                          FILE.csv.serial beside the log, and a new run goes on
                          from it
      --log FILE.csv      the unit log, continued if it exists (default
                          orvane-units.csv); one line per unit: time, port, unit,
                          serial, signature, crc32, steps, result (PASS, FAIL,
                          STOPPED, ABORTED), seconds, fail_address, status. With
                          --json the same records go to standard output
      --count N           end once N units have passed (default: until Ctrl-C)
  help COMMAND            the usage of one command

Exit codes:
  0  success
  1  the operation failed on the chip (blank, verify, program, lock, signature,
     no such chip in the socket)
  2  bad usage or bad input (unknown chip; a missing, corrupt or cut-short HEX
     file or one without data; an image larger than the chip; an input that is
     not a regular file or is too large; an output that can't be written);
     nothing is sent to the board
  3  no port, the port won't open, no board answering, or the board stopped
     answering during the operation
  130  stopped by Ctrl-C (the running operation ends after the current exchange
     and the board still gets its end command; a second Ctrl-C ends at once)
  With several ports: the highest code of all boards.
  produce: 0 once --count units passed (failed units are logged, not an error),
  130 after Ctrl-C, 3 when a board is not reached or its port closes, 2 when the
  log or the serial-number state can't be written or the numbers run out.
)";
}

std::string Command_Help(std::string_view command) {
    struct Entry {
        std::string_view Name, Usage, Text;
    };
    static constexpr Entry entries[] = {
        {"chips", "chips",
         "Lists the offered chips with signature, size, address range and\n"
         "write-page size."},
        {"ports", "ports [--no-probe]",
         "Lists COM-1 to COM-8 with the device each maps to (its /dev/serial/by-id\n"
         "name when it has one) and asks each device that is there with \"90\"\n"
         "whether it is the board. --no-probe opens nothing."},
        {"identify", "identify", "Asks the board for its identity and firmware text."},
        {"detect", "detect", "Reads the chip's signature and checks it against the chosen chip."},
        {"erase", "erase", "Erases the chip."},
        {"blank", "blank", "Checks that the chip is blank (every byte FF) up to its top."},
        {"read-lock", "read-lock", "Reads the lock bits of the chip."},
        {"lock", "lock 1|2|3",
         "Writes lock level 1, 2 or 3 (the lower bits are set with it) and reads\n"
         "the lock bits back."},
        {"read", "read [--format hex|bin] OUT.hex|OUT.bin",
         "Reads the chip from 0 to its top and saves the image: Intel HEX, or the\n"
         "bare bytes for a .bin file."},
        {"program", "program [--format hex|bin] IN.hex|IN.bin",
         "Loads the file and programs it. A .bin file is a binary image from\n"
         "address 0; one larger than the chip is refused."},
        {"verify", "verify [--format hex|bin] IN.hex|IN.bin",
         "Loads the file and compares the chip with it; the first mismatch is\n"
         "reported."},
        {"auto",
         "auto [--steps detect,erase,blank,program,verify,lock] [--lock 1|2|3] IN.hex|IN.bin",
         "Runs the chosen steps in order, stopping at the first that fails.\n"
         "Default steps: erase,blank,program,verify; --lock N adds the lock step."},
        {"checksum", "checksum [--format hex|bin] IN.hex|IN.bin",
         "Prints the CRC-32 and the 16-bit byte sum of the image from 0 to the\n"
         "chip's top (bytes the file leaves out count as FF). Needs no board."},
        {"produce",
         "produce [--port P]... [--steps ...] [--lock N] [--serial FIELD]\n"
         "        [--serial-overwrite] [--log FILE.csv] [--count N] IN.hex|IN.bin\n"
         "  FIELD: ADDR:LEN:START[:STEP][:FORMAT], FORMAT be, le, bcd or ascii",
         "Programs chip after chip on every port at once: waits for the chip, runs\n"
         "the steps, logs the unit (with its serial number), waits until the chip is\n"
         "taken out. Ends after N passed units, or on Ctrl-C once the running step is\n"
         "done."},
    };
    for (const Entry& e : entries)
        if (e.Name == command)
            return "Usage: orvane-cli [OPTIONS] " + std::string(e.Usage) + "\n" +
                   std::string(e.Text) + "\n\nThe options and exit codes: orvane-cli --help\n";
    return {};
}

Image_Format Image_Format_For(const Options& opt, const std::string& path) {
    if (opt.Format == "bin") return Image_Format::Binary;
    if (opt.Format == "hex") return Image_Format::Hex;
    return Format_Of_Path(path);
}

std::string Version_Text() {
    return "orvane-cli " ORVANE_VERSION "\n";
}

} // namespace orvane::cli
