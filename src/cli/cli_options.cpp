/*
 * Turns the words of the command line into an Options value, and that value into what a run needs:
 * a port choice, a step set, an image format or the arguments of a child process. Parse_Arguments
 * lets Argument_Reader set the options and collect the other words, then settles help, and only
 * then names the command and has Check_Command_Line judge the whole. Each stage stops at its first
 * error. Port, chip and step texts are kept as given and resolved by later calls.
 */
#include "cli/cli_options.h"

#include "base/catalogue.h"
#include "cli/cli_checks.h"
#include "cli/option_table.h"
#include "operations/usb_select.h"
#include "orvane_version.h"

#include <algorithm>
#include <cctype>

namespace orvane::cli {

namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    // toupper is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool Parse_Steps(std::string_view text, Step_Set& steps, std::string& error) {
    return Parse_Step_Names(text, steps, error);
}

// The forms are tried from the narrowest to the widest: auto, a usb: name, digits, COM with a
// slot, and a path for whatever is left. After a refusal of anything but an empty text, wanted has
// already been reset and holds the text.
bool Parse_Port_Choice(std::string_view text, Port_Choice& wanted, std::string& error) {
    if (text.empty()) {
        error = "--port needs a value: a COM slot 1-8, a device path, usb:SERIAL or auto";
        return false;
    }
    wanted = {};
    wanted.Text = std::string(text);
    if (text == "auto") {
        wanted.Type = Port_Choice::Kind::Auto;
        return true;
    }
    // Only the form of the name is checked here and the parsed parts are dropped; Text keeps the
    // name, and Device stays empty until the adapter is looked for.
    if (Is_Usb_Name(text)) {
        Usb_Name name;
        if (!Parse_Usb_Name(text, name, error)) {
            error = "--port " + error;
            return false;
        }
        wanted.Type = Port_Choice::Kind::Usb;
        return true;
    }
    const bool numeric =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric) {
        int n = 0;
        // Digits never fall through to a path: "9" is refused here, while "COM9" below fits no
        // slot and ends as a device path.
        if (!Parse_Int(text, n) || n < 1 || n > 8) {
            error = "COM slot " + std::string(text) + " does not exist (slots are 1 to 8)";
            return false;
        }
        wanted.Type = Port_Choice::Kind::Slot;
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
            wanted.Type = Port_Choice::Kind::Slot;
            wanted.Number = n;
            return true;
        }
    }
    wanted.Type = Port_Choice::Kind::Path;
    return true;
}

namespace {

using Value = Option_Rule::Value;

// Walks the arguments: options are set as they come, the rest is kept in
// order. Options may come before or after the command; "--" ends them.
class Argument_Reader {
  public:
    Argument_Reader(const std::vector<std::string>& args, Options& o) : Args_(args), O_(o) {}

    // Points at the table's own rules. An option given twice stands here twice.
    std::vector<const Option_Rule*> Given; // the options set, in order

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
        // Splitting at the first '=' leaves later ones in the value: "--com=3=/dev/ttyS0" gives
        // "--com" and "3=/dev/ttyS0". "--port=" gives an empty value, which still counts as given,
        // so Apply does not take the next argument for it.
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
            // In "-qp3" the q is set as a flag and p takes "3"; with "-qp" nothing is left, and
            // Apply looks at the next argument.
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
            // Moving At_ on here keeps Read from handling the value again as an argument. The word
            // is taken as it is, even when it starts with '-'. A Maybe_Value option never gets
            // here and reaches Set without a value.
            value = Args_[++At_];
        }
        if (rule.Set(O_, value, error)) {
            Given.push_back(&rule);
            return true;
        }
        // A Set that fails without giving a reason is reported with the rule's own text for a
        // missing value.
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
    // Checked here because Command_Help gives an empty text for an unknown command, and Show_Text
    // would print that and report success.
    if (!o.Help_Topic.empty() && !Find_Command(o.Help_Topic)) {
        error = "unknown command '" + o.Help_Topic + "'";
        return false;
    }
    return true;
}

} // namespace

Parse_Outcome Parse_Arguments(const std::vector<std::string>& args) {
    Parse_Outcome out;
    Options& o = out.Opt;
    std::vector<std::string> positional;
    Argument_Reader reader(args, o);
    if (!reader.Read(positional, out.Error) || !Read_Help(positional, o, out.Error)) return out;
    // Help and version end the parse before the command line is checked, so "program --help" needs
    // no file argument.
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
    out.Error = Check_Command_Line(o, reader.Given);
    out.Ok = out.Error.empty();
    return out;
}

std::string Match_Chip(std::string_view name) {
    const std::string upper = Upper(name);
    // Only the given name is raised to capitals, so the comparison relies on the catalogue's names
    // being in capitals themselves.
    for (std::string_view chip : Offered_Chips)
        if (chip == upper) return std::string(chip);
    return {};
}

bool Resolve_Auto_Steps(const Options& opt, Step_Set& steps, std::string& error) {
    Step_Set s;
    if (opt.Steps.empty()) {
        s = {Step::Erase, Step::Blank, Step::Program, Step::Verify};
    } else if (!Parse_Steps(opt.Steps, s, error)) {
        return false;
    }
    // A level brings the lock step in even when --steps leaves it out: "--steps erase --lock 2"
    // gives erase and lock. The reverse, a lock step without a level, is refused, and steps is
    // then left unchanged.
    if (opt.Lock_Level) s.Add(Step::Lock);
    if (s.Has(Step::Lock) && !opt.Lock_Level) {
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
    if (opt.Probe_All) a.push_back("--probe-all");
    if (opt.No_Verify) a.push_back("--no-verify");
    if (!opt.Steps.empty()) a.insert(a.end(), {"--steps", opt.Steps});
    if (!opt.Format.empty()) a.insert(a.end(), {"--format", opt.Format});
    if (opt.Lock_Level) a.insert(a.end(), {"--lock", std::to_string(opt.Lock_Level)});
    // The child parses these words with the same reader; after "--" a file name that starts with
    // '-' stays an argument.
    a.push_back("--");
    a.push_back(opt.Command);
    a.insert(a.end(), opt.Arguments.begin(), opt.Arguments.end());
    return a;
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
