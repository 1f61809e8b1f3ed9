/*
 * Judges a command line that has already been read and answers with the text of the first fault
 * found, or an empty string. Check_Command_Line runs three stages, each only if the one before
 * found nothing: the command with its arguments, then the options, then the ports. This order has
 * to stay: Check_Option_Scope takes the first argument of a job command without testing that there
 * is one, and relies on Check_Command having refused a job without arguments.
 */
#include "cli/cli_checks.h"

#include <algorithm>

namespace orvane::cli {

namespace {

constexpr std::string_view Job_Create_Line =
    "orvane-cli job create JOB.orvjob IN.hex --chip NAME [...]";
constexpr std::string_view Job_Show_Line = "orvane-cli job show JOB.orvjob";

// job create JOB IMAGE, job show JOB.
std::string Check_Job_Arguments(const Options& o) {
    const auto& a = o.Arguments;
    if (a.empty())
        return "'job' needs create or show: " + std::string(Job_Create_Line) + ", or " +
               std::string(Job_Show_Line);
    if (a[0] != "create" && a[0] != "show")
        return "unknown job command '" + a[0] + "' (create or show)";
    const bool create = a[0] == "create";
    // The count includes the word after job: create, JOB and IMAGE make 3, show and JOB make 2.
    if (a.size() != (create ? 3u : 2u))
        return create
                   ? "'job create' needs a job file and an image: " + std::string(Job_Create_Line)
                   : "'job show' needs one job file: " + std::string(Job_Show_Line);
    // An argument given as an empty string still counts as one, so it passes the count above and
    // is caught here.
    if (std::any_of(a.begin() + 1, a.end(), [](const std::string& f) { return f.empty(); }))
        return "'job " + a[0] + "' needs a file name";
    return {};
}

// The command and the number and shape of its arguments.
std::string Check_Command(const Options& o) {
    const Command_Info* cmd = Find_Command(o.Command);
    if (!cmd) return "unknown command '" + o.Command + "'";
    // job and store have a word of their own before their files, so both are settled in their own
    // branches and never reach the general count below.
    if (o.Command == "job") return Check_Job_Arguments(o);
    if (o.Command == "store") {
        if (o.Arguments.empty() || o.Arguments[0] != "init")
            return "'store' needs init: orvane-cli store init STORE";
        if (o.Arguments.size() != 2 || o.Arguments[1].empty())
            return "'store init' needs one station database: orvane-cli store init sqlite:PATH";
        return {};
    }
    if (o.Command == "units" && (o.Arguments.size() != 1 || o.Arguments[0].empty()))
        return "'units' needs one station database: orvane-cli units STORE";
    // With --job the image comes from the job, so no argument is right here, and the return skips
    // the count from the command table.
    if (o.Command == "produce" && !o.Job.empty()) {
        if (!o.Arguments.empty()) return "produce --job takes no image file: the job names it";
        return {};
    }
    // The messages go from special to general: a command that takes nothing, then lock, whose
    // argument is a level and not a file, then no file given. For a command that takes one file,
    // what remains is too many.
    if (static_cast<int>(o.Arguments.size()) != cmd->Arguments) {
        if (cmd->Arguments == 0) return "'" + o.Command + "' takes no arguments";
        if (o.Command == "lock") return "'lock' needs a level: lock 1|2|3";
        if (o.Arguments.empty())
            return "'" + o.Command + "' needs a file: orvane-cli " + o.Command +
                   (o.Command == "read" ? " OUT.hex" : " IN.hex");
        return "'" + o.Command + "' takes one file";
    }
    int n = 0;
    // The range is tested only once Parse_Int has succeeded, so n holds a parsed number by then:
    // 'lock 4' parses but fails on n > 3.
    if (o.Command == "lock" && (!Parse_Int(o.Arguments[0], n) || n < 1 || n > 3))
        return "'lock' wants 1, 2 or 3, not '" + o.Arguments[0] + "'";
    if (cmd->Arguments == 1 && o.Command != "lock" && o.Arguments[0].empty())
        return "'" + o.Command + "' needs a file name";
    return {};
}

// An option whose value a job file holds: --chip, and those of job create.
bool Set_By_Job(const Option_Rule& rule) {
    // A rule with an empty Commands list is left out even if Belongs_To accepts it for job; --chip
    // is named outright, so it counts whatever its list holds.
    return rule.Name == "--chip" || (rule.Belongs_To("job") && !rule.Commands.empty());
}

// Options that only some commands take.
std::string Check_Option_Scope(const Options& o, const std::vector<const Option_Rule*>& given) {
    // This loop finishes before the next one starts, so an option foreign to the command is
    // reported ahead of a clash with the job, whatever order they were given in.
    for (const Option_Rule* rule : given)
        if (!rule->Belongs_To(o.Command)) return std::string(rule->Out_Of_Scope);
    // What a job sets is not given beside it; job show reads a job, makes none.
    for (const Option_Rule* rule : given) {
        if (o.Command == "produce" && !o.Job.empty() && Set_By_Job(*rule))
            return std::string(rule->Name) + " can't be given with --job: the job sets it";
        if (o.Command == "job" && o.Arguments.front() == "show" && Set_By_Job(*rule))
            return std::string(rule->Name) + " belongs to job create";
    }
    if (!o.Store.empty() && !o.Log.empty())
        return "--log and --store: the units go to the station database or to the log, not both";
    if (o.Csv && o.Json) return "--csv and --json: one form at a time";
    if (o.Command == "produce" && o.Simulate)
        return "produce needs boards whose socket is filled and emptied: name them with --port";
    return {};
}

std::string Check_Ports(const Options& o) {
    const bool produce = o.Command == "produce";
    if (o.Simulate && !o.Ports.empty()) return "--simulate brings its own board: leave out --port";
    std::vector<std::string> seen;
    for (const auto& p : o.Ports) {
        Port_Choice wanted;
        std::string error;
        if (!Parse_Port_Choice(p, wanted, error)) return error;
        if (wanted.Type == Port_Choice::Kind::Auto && produce)
            return "produce works on the ports it is given: name them with --port N|PATH";
        // For produce, auto was refused just above even when it stands alone; other commands may
        // use it, but only as the single port.
        if (wanted.Type == Port_Choice::Kind::Auto && o.Ports.size() > 1)
            return "--port auto finds one board; name the ports to program several";
        // The search comes before p is added, so a match can only be an earlier --port.
        if (std::find(seen.begin(), seen.end(), p) != seen.end())
            return "--port " + p + " is given twice";
        seen.push_back(p);
    }
    const bool auto_port = std::find(o.Ports.begin(), o.Ports.end(), "auto") != o.Ports.end();
    if (o.Probe_All && o.Command != "ports" && !auto_port)
        return "--probe-all belongs to --port auto and the ports command";
    if (o.Ports.size() > 1 && (o.Command == "ports" || o.Command == "chips" ||
                               o.Command == "checksum" || o.Command == "read"))
        return "'" + o.Command + "' works with one port at a time";
    return {};
}

} // namespace

std::string Check_Command_Line(const Options& o, const std::vector<const Option_Rule*>& given) {
    std::string error = Check_Command(o);
    if (error.empty()) error = Check_Option_Scope(o, given);
    if (error.empty()) error = Check_Ports(o);
    return error;
}

} // namespace orvane::cli
