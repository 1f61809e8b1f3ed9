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
        wanted.Type = Port_Spec::Kind::Auto;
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
        wanted.Type = Port_Spec::Kind::Slot;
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
            wanted.Type = Port_Spec::Kind::Slot;
            wanted.Number = n;
            return true;
        }
    }
    wanted.Type = Port_Spec::Kind::Path;
    return true;
}

namespace {

// An option of the command line: its names, whether it takes a value, what it
// sets, and the error when its value is missing or refused.
struct Option_Rule {
    using Value = std::optional<std::string>;
    enum Value_Kind { Flag, Needs_Value, Maybe_Value };
    std::string_view Name; // "--port"
    char Short;            // 'p', or 0 for none
    Value_Kind Takes;
    std::string_view Missing;
    // False when the value is refused; `error` may then name why. A value is
    // always there for an option that needs one.
    bool (*Set)(Options& o, const Value& value, std::string& error);
};

using Value = Option_Rule::Value;

bool Set_Lock(Options& o, const Value& v, std::string& error) {
    int n = 0;
    if (!Parse_Int(*v, n) || n < 1 || n > 3) {
        error = "--lock wants 1, 2 or 3, not '" + *v + "'";
        return false;
    }
    o.Lock_Level = n;
    return true;
}

bool Set_Com(Options& o, const Value& v, std::string& error) {
    std::pair<int, std::string> map;
    if (!Parse_Com_Option(*v, map.first, map.second, error)) return false;
    o.Com_Maps.push_back(map);
    return true;
}

bool Set_Steps(Options& o, const Value& v, std::string& error) {
    Auto_Steps steps;
    if (!Parse_Steps(*v, steps, error)) return false;
    o.Steps = *v;
    return true;
}

bool Set_Count(Options& o, const Value& v, std::string&) {
    int n = 0;
    if (!Parse_Int(*v, n) || n < 1) return false;
    o.Count = n;
    return true;
}

// Sets a text field; an empty value is refused.
template <std::string Options::*Field> bool Set_Text(Options& o, const Value& v, std::string&) {
    if (v->empty()) return false;
    o.*Field = *v;
    return true;
}

template <bool Options::*Field> bool Set_Flag(Options& o, const Value&, std::string&) {
    o.*Field = true;
    return true;
}

const Option_Rule Option_Rules[] = {
    {"--port", 'p', Option_Rule::Needs_Value,
     "--port needs a value: a COM slot 1-8, a device path or auto",
     [](Options& o, const Value& v, std::string&) {
         o.Ports.push_back(*v);
         return true;
     }},
    {"--chip", 'c', Option_Rule::Needs_Value, "--chip needs a chip name", Set_Text<&Options::Chip>},
    {"--com", 0, Option_Rule::Needs_Value, "--com needs N=PATH", Set_Com},
    {"--config", 0, Option_Rule::Needs_Value, "--config needs a file name",
     Set_Text<&Options::Config>},
    {"--simulate", 0, Option_Rule::Maybe_Value, "",
     [](Options& o, const Value& v, std::string&) {
         o.Simulate = true;
         if (v) o.Simulate_Chip = *v;
         return true;
     }},
    {"--steps", 0, Option_Rule::Needs_Value,
     "--steps needs a list such as erase,blank,program,verify", Set_Steps},
    {"--lock", 0, Option_Rule::Needs_Value, "--lock needs a level: 1, 2 or 3", Set_Lock},
    {"--format", 0, Option_Rule::Needs_Value, "--format wants hex or bin",
     [](Options& o, const Value& v, std::string&) {
         if (*v != "hex" && *v != "bin") return false;
         o.Format = *v;
         return true;
     }},
    {"--no-probe", 0, Option_Rule::Flag, "", Set_Flag<&Options::No_Probe>},
    {"--serial", 0, Option_Rule::Needs_Value, "--serial needs ADDR:LEN:START[:STEP][:FORMAT]",
     Set_Text<&Options::Serial>},
    {"--serial-overwrite", 0, Option_Rule::Flag, "", Set_Flag<&Options::Serial_Overwrite>},
    {"--log", 0, Option_Rule::Needs_Value, "--log needs a file name", Set_Text<&Options::Log>},
    {"--count", 0, Option_Rule::Needs_Value, "--count needs a number of units from 1 up",
     Set_Count},
    {"--json", 0, Option_Rule::Flag, "", Set_Flag<&Options::Json>},
    {"--quiet", 'q', Option_Rule::Flag, "", Set_Flag<&Options::Quiet>},
    {"--verbose", 'v', Option_Rule::Flag, "", Set_Flag<&Options::Verbose>},
    {"--force", 'F', Option_Rule::Flag, "", Set_Flag<&Options::Force>},
    {"--help", 'h', Option_Rule::Flag, "", Set_Flag<&Options::Help>},
    {"--version", 0, Option_Rule::Flag, "", Set_Flag<&Options::Version>},
};

const Option_Rule* Find_Option(std::string_view name) {
    for (const Option_Rule& rule : Option_Rules)
        if (rule.Name == name) return &rule;
    return nullptr;
}

const Option_Rule* Find_Short_Option(char name) {
    for (const Option_Rule& rule : Option_Rules)
        if (rule.Short != 0 && rule.Short == name) return &rule;
    return nullptr;
}

// Walks the arguments: options are set as they come, the rest is kept in
// order. Options may come before or after the command; "--" ends them.
class Argument_Reader {
  public:
    Argument_Reader(const std::vector<std::string>& args, Options& o) : Args_(args), O_(o) {}

    bool Read(std::vector<std::string>& positional, std::string& error) {
        for (At_ = 0; At_ < Args_.size(); ++At_) {
            const std::string& a = Args_[At_];
            if (a == "--") {
                positional.insert(positional.end(), Args_.begin() + static_cast<long>(At_) + 1,
                                  Args_.end());
                break;
            }
            if (a.rfind("--", 0) == 0) {
                if (!Long_Option(a, error)) return false;
            } else if (a.size() > 1 && a[0] == '-') {
                if (!Short_Options(a, error)) return false;
            } else {
                positional.push_back(a);
            }
        }
        return true;
    }

  private:
    // The value after '=', or the next argument.
    bool Long_Option(const std::string& a, std::string& error) {
        const auto eq = a.find('=');
        const Option_Rule* rule = Find_Option(a.substr(0, eq));
        Value value;
        if (eq != std::string::npos) value = a.substr(eq + 1);
        if (!rule || (rule->Takes == Option_Rule::Flag && value)) {
            error = "unknown option '" + a + "'";
            return false;
        }
        return Apply(*rule, value, error);
    }

    // Flags may be grouped (-qv); -p and -c take the rest of the argument or
    // the next one.
    bool Short_Options(const std::string& a, std::string& error) {
        for (std::size_t k = 1; k < a.size(); ++k) {
            const Option_Rule* rule = Find_Short_Option(a[k]);
            if (!rule) {
                error = "unknown option '-" + std::string(1, a[k]) + "'";
                return false;
            }
            if (rule->Takes == Option_Rule::Flag) {
                Apply(*rule, std::nullopt, error);
                continue;
            }
            Value value;
            if (k + 1 < a.size()) value = a.substr(k + 1);
            return Apply(*rule, value, error);
        }
        return true;
    }

    bool Apply(const Option_Rule& rule, Value value, std::string& error) {
        if (rule.Takes == Option_Rule::Needs_Value && !value) {
            if (At_ + 1 >= Args_.size()) {
                error = rule.Missing;
                return false;
            }
            value = Args_[++At_];
        }
        if (rule.Set(O_, value, error)) return true;
        if (error.empty()) error = rule.Missing;
        return false;
    }

    const std::vector<std::string>& Args_;
    Options& O_;
    std::size_t At_ = 0;
};

// "help COMMAND", and "COMMAND --help", give the command's own usage.
bool Read_Help(const std::vector<std::string>& positional, Options& o, std::string& error) {
    if (!positional.empty() && positional.front() == "help") {
        if (positional.size() > 2) {
            error = "'help' takes one command";
            return false;
        }
        o.Help = true;
        if (positional.size() == 2) o.Help_Topic = positional[1];
    } else if (o.Help && !positional.empty()) {
        o.Help_Topic = positional.front();
    }
    if (!o.Help_Topic.empty() && !Find_Command(o.Help_Topic)) {
        error = "unknown command '" + o.Help_Topic + "'";
        return false;
    }
    return true;
}

// The command and the number and shape of its arguments.
std::string Check_Command(const Options& o) {
    const Command_Info* cmd = Find_Command(o.Command);
    if (!cmd) return "unknown command '" + o.Command + "'";
    if (static_cast<int>(o.Arguments.size()) != cmd->Arguments) {
        if (cmd->Arguments == 0) return "'" + o.Command + "' takes no arguments";
        if (o.Command == "lock") return "'lock' needs a level: lock 1|2|3";
        if (o.Arguments.empty())
            return "'" + o.Command + "' needs a file: orvane-cli " + o.Command +
                   (o.Command == "read" ? " OUT.hex" : " IN.hex");
        return "'" + o.Command + "' takes one file";
    }
    int n = 0;
    if (o.Command == "lock" && (!Parse_Int(o.Arguments[0], n) || n < 1 || n > 3))
        return "'lock' wants 1, 2 or 3, not '" + o.Arguments[0] + "'";
    if (cmd->Arguments == 1 && o.Command != "lock" && o.Arguments[0].empty())
        return "'" + o.Command + "' needs a file name";
    return {};
}

// Options that only some commands take.
std::string Check_Option_Scope(const Options& o) {
    const Command_Info* cmd = Find_Command(o.Command);
    const bool produce = o.Command == "produce";
    if (!o.Format.empty() && !cmd->Reads_Hex && o.Command != "read")
        return "--format belongs to the commands that take an image file";
    if (o.No_Probe && o.Command != "ports") return "--no-probe belongs to the ports command";
    if ((!o.Steps.empty() || o.Lock_Level) && o.Command != "auto" && !produce)
        return "--steps and --lock belong to the auto command and to produce";
    if ((!o.Serial.empty() || o.Serial_Overwrite || !o.Log.empty() || o.Count) && !produce)
        return "--serial, --serial-overwrite, --log and --count belong to the produce command";
    if (produce && o.Simulate)
        return "produce needs boards whose socket is filled and emptied: name them with --port";
    return {};
}

std::string Check_Ports(const Options& o) {
    const bool produce = o.Command == "produce";
    if (o.Simulate && !o.Ports.empty()) return "--simulate brings its own board: leave out --port";
    std::vector<std::string> seen;
    for (const auto& p : o.Ports) {
        Port_Spec wanted;
        std::string error;
        if (!Parse_Port_Spec(p, wanted, error)) return error;
        if (wanted.Type == Port_Spec::Kind::Auto && produce)
            return "produce works on the ports it is given: name them with --port N|PATH";
        if (wanted.Type == Port_Spec::Kind::Auto && o.Ports.size() > 1)
            return "--port auto finds one board; name the ports to program several";
        if (std::find(seen.begin(), seen.end(), p) != seen.end())
            return "--port " + p + " is given twice";
        seen.push_back(p);
    }
    if (o.Ports.size() > 1 && (o.Command == "ports" || o.Command == "chips" ||
                               o.Command == "checksum" || o.Command == "read"))
        return "'" + o.Command + "' works with one port at a time";
    return {};
}

} // namespace

Parse_Outcome Parse_Arguments(const std::vector<std::string>& args) {
    Parse_Outcome out;
    Options& o = out.Opt;
    std::vector<std::string> positional;
    if (!Argument_Reader(args, o).Read(positional, out.Error) ||
        !Read_Help(positional, o, out.Error))
        return out;
    if (o.Help || o.Version) {
        out.Ok = true;
        return out;
    }
    if (positional.empty()) {
        out.Error = "no command given";
        return out;
    }
    o.Command = positional.front();
    o.Arguments.assign(positional.begin() + 1, positional.end());
    for (auto check : {Check_Command, Check_Option_Scope, Check_Ports}) {
        out.Error = check(o);
        if (!out.Error.empty()) return out;
    }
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

namespace {

constexpr std::string_view Help = R"(Usage: orvane-cli [OPTIONS] COMMAND [ARGS]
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

} // namespace

std::string Help_Text() {
    return std::string(Help);
}

std::string Command_Help(std::string_view command) {
    const Command_Info* c = Find_Command(command);
    if (!c) return {};
    return "Usage: orvane-cli [OPTIONS] " + std::string(c->Usage) + "\n" + std::string(c->Help) +
           "\n\nThe options and exit codes: orvane-cli --help\n";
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
