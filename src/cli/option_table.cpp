/*
 * Turns the words of the command line into fields of Options. Each row of Rules ties an option's
 * name to the function that stores its value, the commands that take it and its texts for errors
 * and help. A row is looked up by its long or short name, and its Set function then checks the
 * value and stores it. The setters that can refuse a value check it before they store it, so a
 * refused one leaves Options as it was. When a setter refuses without filling `error`, the row's
 * Missing text is the message.
 */
#include "cli/option_table.h"

#include "cli/cli_options.h"
#include "operations/port_select.h"
#include "store/store_address.h"

namespace orvane::cli {

// Accepts digits alone, so "-1", "+5" and " 5" are refused, while leading zeros are fine: "007"
// gives 7. `value` is written only on success, and a caller's default survives a refusal.
bool Parse_Int(std::string_view text, int& value) {
    // The limit of six digits keeps the result at 999999 or below, so the sum in the loop can't
    // overflow an int and needs no test of its own.
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Each digit moves the earlier ones up one place: "42" gives 4 after the first round and 4
        // * 10 + 2 = 42 after the second.
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Compares whole words, as a plain search in the text would find "read" inside "read-lock". With
// Commands "auto produce job" and the command "job", the loop drops "auto ", then "produce ", and
// matches the word that is left.
bool Option_Rule::Belongs_To(std::string_view command) const {
    // A row that names no commands is open to every one, as --port and --json are.
    if (Commands.empty()) return true;
    std::string_view rest = Commands;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        // For the last word `space` is npos, and substr then takes all that is left, so the last
        // word needs no separate case.
        if (rest.substr(0, space) == command) return true;
        // No space means that the last word has just been compared. Without this break the line
        // below would add 1 to npos, remove nothing and loop for ever.
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

namespace {

using Value = Option_Rule::Value;
using Kind = Value_Completion::Kind;

// The text is stored as typed and not judged here. Each --port adds an entry, which is how several
// boards are named in one command. `v` is read without a test, because the row says Needs_Value.
bool Set_Port(Options& o, const Value& v, std::string&) {
    o.Ports.push_back(*v);
    return true;
}

// Parse_Com_Option splits N=PATH into the slot and the device, and words the error itself. The
// maps are kept in the order given, and a slot named twice has two entries.
bool Set_Com(Options& o, const Value& v, std::string& error) {
    std::pair<int, std::string> map;
    if (!Parse_Com_Option(*v, map.first, map.second, error)) return false;
    o.Com_Maps.push_back(map);
    return true;
}

// The only setter here that must expect no value. A bare --simulate turns the simulation on and
// leaves Simulate_Chip alone, so the chip can still come from --chip.
bool Set_Simulate(Options& o, const Value& v, std::string&) {
    o.Simulate = true;
    if (v) o.Simulate_Chip = *v;
    return true;
}

bool Set_Format(Options& o, const Value& v, std::string&) {
    // The comparison is exact, so "HEX" is refused too. No reason is set, as the row's Missing
    // text already names both words.
    if (*v != "hex" && *v != "bin") return false;
    o.Format = *v;
    return true;
}

// The list is parsed only to refuse a bad one at once, with the parser's own reason. The parsed
// set is dropped and Options keeps the text, which has to be parsed again where the steps are
// needed.
bool Set_Steps(Options& o, const Value& v, std::string& error) {
    Step_Set steps;
    if (!Parse_Steps(*v, steps, error)) return false;
    o.Steps = *v;
    return true;
}

bool Set_Lock(Options& o, const Value& v, std::string& error) {
    int n = 0;
    // `n` is compared only once the parse has succeeded. Zero is refused like any number outside 1
    // to 3, so a lock level of 0 comes only from leaving the option out. "02" is taken as 2.
    if (!Parse_Int(*v, n) || n < 1 || n > 3) {
        // The message quotes the text as typed, since a value that is no number leaves nothing in
        // `n` worth showing.
        error = "--lock wants 1, 2 or 3, not '" + *v + "'";
        return false;
    }
    o.Lock_Level = n;
    return true;
}

// Takes 1 to 999999, the upper end coming from the six digits of Parse_Int. Zero can't be typed as
// a way to say "no limit"; that is said by leaving --count out.
bool Set_Count(Options& o, const Value& v, std::string&) {
    int n = 0;
    if (!Parse_Int(*v, n) || n < 1) return false;
    o.Count = n;
    return true;
}

bool Set_Note(Options& o, const Value& v, std::string& error) {
    // Line breaks are looked for first, so a note made of nothing but a newline gets this reason
    // and not the general one below.
    if (v->find_first_of("\r\n") != std::string::npos) {
        error = "--note is one line of text";
        return false;
    }
    // A note of blanks says nothing and is refused with the row's Missing text. Blanks around
    // other text are stored as they are; job create cuts them.
    if (v->find_first_not_of(" \t") == std::string::npos) return false;
    o.Note = *v;
    return true;
}

// A station database's name, read now: a bad one (a password in it above
// all) is refused before anything else happens.
bool Set_Store(Options& o, const Value& v, std::string& error) {
    // Holds the parts of the address only for the check. What the options keep is the text, so
    // whoever opens the store parses it again.
    store::Store_Address address;
    if (!store::Parse_Store(*v, address, error)) return false;
    o.Store = *v;
    return true;
}

bool Set_Station(Options& o, const Value& v, std::string& error) {
    // Check_Station answers the reason for a refusal, or an empty text when the name will do. Its
    // answer can therefore go straight into `error`, which is empty again when the name is taken.
    error = store::Check_Station(*v);
    if (!error.empty()) return false;
    o.Station = *v;
    return true;
}

// Sets a text field; an empty value is refused.
template <std::string Options::*Field> bool Set_Text(Options& o, const Value& v, std::string&) {
    // Leaves `error` empty, so the user reads the Missing text of the row, such as "--chip needs a
    // chip name", as if no value had been given.
    if (v->empty()) return false;
    // Given twice, the later value replaces the earlier one, unlike --port and --com, which
    // collect theirs.
    o.*Field = *v;
    return true;
}

// The field is a template argument, so each instance is an ordinary function of the type that
// Option_Rule::Set points to, and a new flag needs a row but no code. The value is not looked at.
// A flag is only ever switched on here.
template <bool Options::*Field> bool Set_Flag(Options& o, const Value&, std::string&) {
    o.*Field = true;
    return true;
}

// Shared by the rows of the four options it names, so that they give the same error. A change to
// the commands of one of these rows has to agree with this text.
constexpr std::string_view Production_Only =
    "--serial, --serial-overwrite, --log and --count belong to the produce command and to job "
    "create";

// In the order --help lists them.
const Option_Rule Rules[] = {
    {.Name = "--port",
     .Short = 'p',
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "N|PATH|usb:ID|auto",
     .Missing = "--port needs a value: a COM slot 1-8, a device path, usb:SERIAL or auto",
     .Set = Set_Port,
     .Help = "COM slot 1-8, a device path, a USB serial adapter by\n"
             "name (usb:SERIAL or usb:VID:PID[:SERIAL], as ports\n"
             "shows them), or auto (ask the USB serial adapters with\n"
             "\"90\" and take the one that answers the board's\n"
             "identity); default: the settings file's port. Given\n"
             "several times: gang programming, one board per port",
     .Complete = {Kind::Ports, ""}},
    {.Name = "--chip",
     .Short = 'c',
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "NAME",
     .Missing = "--chip needs a chip name",
     .Set = Set_Text<&Options::Chip>,
     .Help = "an offered chip name; default: the settings file's chip",
     .Complete = {Kind::Chips, ""}},
    {.Name = "--com",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "N=PATH",
     .Missing = "--com needs N=PATH",
     .Set = Set_Com,
     .Help = "map a COM slot to a device, or to a USB adapter by name\n"
             "(N=usb:SERIAL); repeatable"},
    {.Name = "--config",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "FILE",
     .Missing = "--config needs a file name",
     .Set = Set_Text<&Options::Config>,
     .Help = "settings file to read (the command line never writes it)",
     .Complete = {Kind::Files, "kov"}},
    {.Name = "--simulate",
     .Takes = Option_Rule::Maybe_Value,
     .Value_Name = "CHIP",
     .Set = Set_Simulate,
     .Help = "run against a simulated board (chip in the socket: CHIP,\n"
             "else --chip)",
     .Complete = {Kind::Chips, ""}},
    {.Name = "--format",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "hex|bin",
     .Missing = "--format wants hex or bin",
     .Set = Set_Format,
     .Commands = "read program verify compare auto checksum produce job",
     .Out_Of_Scope = "--format belongs to the commands that take an image file",
     .Help = "the image file's format; default: by its extension\n"
             "(.bin is a binary image from address 0, anything else\n"
             "Intel HEX)",
     .Complete = {Kind::Words, "hex bin"}},
    {.Name = "--no-probe",
     .Set = Set_Flag<&Options::No_Probe>,
     .Commands = "ports",
     .Out_Of_Scope = "--no-probe belongs to the ports command",
     .Help = "ports: list the slots without opening any device"},
    {.Name = "--probe-all",
     .Set = Set_Flag<&Options::Probe_All>,
     .Commands =
         "ports identify detect erase blank read-lock lock read program verify compare auto",
     .Out_Of_Scope = "--probe-all belongs to --port auto and the ports command",
     .Help = "--port auto and ports: ask every serial device with \"90\",\n"
             "not only the USB serial adapters (a modem or a GPS on\n"
             "a built-in port may not like it)"},
    {.Name = "--no-verify",
     .Set = Set_Flag<&Options::No_Verify>,
     .Commands = "program",
     .Out_Of_Scope = "--no-verify belongs to the program command (auto runs the steps it is "
                     "given)",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "no read-back: by default program reads back what it\n"
             "wrote (the traffic of verify over the same range) and\n"
             "fails as verify does on the first difference"},
    {.Name = "--json",
     .Set = Set_Flag<&Options::Json>,
     .Help = "one JSON object per line on stdout: progress events and\n"
             "the result"},
    {.Name = "--force",
     .Short = 'F',
     .Set = Set_Flag<&Options::Force>,
     .Help = "no signature check: by default every command on a chip\n"
             "first reads the signature (as detect does) and stops\n"
             "when the socket does not hold the chosen chip"},
    {.Name = "--quiet", .Short = 'q', .Set = Set_Flag<&Options::Quiet>, .Help = "only errors"},
    {.Name = "--verbose",
     .Short = 'v',
     .Set = Set_Flag<&Options::Verbose>,
     .Help = "the wire traffic on standard error"},
    {.Name = "--help", .Short = 'h', .Set = Set_Flag<&Options::Help>, .Help = "this text"},
    {.Name = "--version", .Set = Set_Flag<&Options::Version>, .Help = "the program's version"},
    {.Name = "--steps",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "STEP,...",
     .Missing = "--steps needs a list such as erase,blank,program,verify",
     .Set = Set_Steps,
     .Commands = "auto produce job",
     .Out_Of_Scope = "--steps and --lock belong to the auto command, to produce and to job create",
     .Where = Option_Rule::Listed::In_Usage,
     .Complete = {Kind::Word_List, "detect erase blank program verify lock"}},
    {.Name = "--lock",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "1|2|3",
     .Missing = "--lock needs a level: 1, 2 or 3",
     .Set = Set_Lock,
     .Commands = "auto produce job",
     .Out_Of_Scope = "--steps and --lock belong to the auto command, to produce and to job create",
     .Where = Option_Rule::Listed::In_Usage,
     .Complete = {Kind::Words, "1 2 3"}},
    {.Name = "--serial",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "ADDR:LEN:START[:STEP][:FORMAT]",
     .Missing = "--serial needs ADDR:LEN:START[:STEP][:FORMAT]",
     .Set = Set_Text<&Options::Serial>,
     .Commands = "produce job",
     .Out_Of_Scope = Production_Only,
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "put a serial number into each unit's image: LEN bytes at\n"
             "ADDR (hex), counting from START by STEP (default 1);\n"
             "FORMAT be or le (binary), bcd, or ascii (decimal\n"
             "digits); default be. Bytes the file fills there (a\n"
             ".bin: all up to its end) are refused unless\n"
             "--serial-overwrite. Only a passed unit\n"
             "uses up its number; the next number is kept in\n"
             "FILE.csv.serial beside the log, and a new run goes on\n"
             "from it"},
    {.Name = "--serial-overwrite",
     .Set = Set_Flag<&Options::Serial_Overwrite>,
     .Commands = "produce job",
     .Out_Of_Scope = Production_Only,
     .Where = Option_Rule::Listed::In_Usage},
    {.Name = "--repair-serial-state",
     .Set = Set_Flag<&Options::Repair_Serial_State>,
     .Commands = "produce",
     .Out_Of_Scope = "--repair-serial-state belongs to the produce command",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "rebuild FILE.csv.serial from the log when it disagrees\n"
             "with it (a number the log holds in a chip offered\n"
             "again, the state lost or damaged), instead of refusing\n"
             "the run: the numbers go on above the highest any unit\n"
             "holds; said when the run starts"},
    {.Name = "--log",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "FILE.csv",
     .Missing = "--log needs a file name",
     .Set = Set_Text<&Options::Log>,
     .Commands = "produce job",
     .Out_Of_Scope = Production_Only,
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "the unit log, continued if it exists (default\n"
             "orvane-units.csv); one line per unit: time, port, unit,\n"
             "serial, signature, crc32, steps, result (PASS, FAIL,\n"
             "STOPPED, ABORTED), seconds, fail_address, status. With\n"
             "--json the same records go to standard output",
     .Complete = {Kind::Files, "csv"}},
    {.Name = "--count",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "N",
     .Missing = "--count needs a number of units from 1 up",
     .Set = Set_Count,
     .Commands = "produce job",
     .Out_Of_Scope = Production_Only,
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "end once N units have passed (default: until Ctrl-C)"},
    {.Name = "--job",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "JOB.orvjob",
     .Missing = "--job needs a job file",
     .Set = Set_Text<&Options::Job>,
     .Commands = "produce",
     .Out_Of_Scope = "--job belongs to the produce command",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "run the job a job file holds (orvane-cli job create):\n"
             "its chip, image, steps, lock level, serial numbers,\n"
             "log and count; none of those options is given beside\n"
             "it, nor the image file. An image that changed since the\n"
             "job was made is refused",
     .Complete = {Kind::Files, "orvjob"}},
    {
        .Name = "--store",
        .Takes = Option_Rule::Needs_Value,
        .Value_Name = "STORE",
        .Missing = "--store needs a station database: sqlite:PATH or "
                   "postgresql://[user@]host[:port]/dbname",
        .Set = Set_Store,
        .Commands = "produce job",
        .Out_Of_Scope = "--store belongs to the produce command and to job create (store init and "
                        "units take the store as their argument)",
        .Where = Option_Rule::Listed::Under_Command,
        .Help = "keep the serial numbers and the units in a station\n"
                "database instead of the log and its .serial file:\n"
                "sqlite:PATH, or postgresql://[user@]host[:port]/dbname\n"
                "(also ?host=/socket/dir) that the stations of a line\n"
                "share; made with store init. No password in it: libpq\n"
                "takes it from ~/.pgpass or PGPASSWORD",
    },
    {.Name = "--station",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "NAME",
     .Missing = "--station needs a name",
     .Set = Set_Station,
     .Commands = "produce",
     .Out_Of_Scope = "--station belongs to the produce command",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "the station's name in every record of the station\n"
             "database (default: the host name); each station of a\n"
             "line its own"},
    {.Name = "--since",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "DATE",
     .Missing = "--since needs a day: YYYY-MM-DD",
     .Set = Set_Text<&Options::Since>,
     .Commands = "units",
     .Out_Of_Scope = "--since, --csv and --yield belong to the units command",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "units: those from that day on (YYYY-MM-DD, the\n"
             "station's local day)"},
    {.Name = "--csv",
     .Set = Set_Flag<&Options::Csv>,
     .Commands = "units",
     .Out_Of_Scope = "--since, --csv and --yield belong to the units command",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "units: as CSV, the log's columns with the station"},
    {.Name = "--yield",
     .Set = Set_Flag<&Options::Yield>,
     .Commands = "units",
     .Out_Of_Scope = "--since, --csv and --yield belong to the units command",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "units: passed, failed and yield by day, station and\n"
             "port"},
    {.Name = "--note",
     .Takes = Option_Rule::Needs_Value,
     .Value_Name = "TEXT",
     .Missing = "--note needs a line of text",
     .Set = Set_Note,
     .Commands = "job",
     .Out_Of_Scope = "--note belongs to job create",
     .Where = Option_Rule::Listed::Under_Command,
     .Help = "a line of text kept in the job (what it is for)"},
};

} // namespace

// The span covers the table itself, not a copy. The table is static and constant, so the span and
// pointers to its rows stay valid as long as the program runs.
std::span<const Option_Rule> Option_Rules() {
    return Rules;
}

// The name is compared whole and with its dashes: "--port" is found, "port" and "--po" are not.
// Names have to be unique in the table, as the first match is taken and a second row of the same
// name would never be reached.
const Option_Rule* Find_Option(std::string_view name) {
    for (const Option_Rule& rule : Rules)
        if (rule.Name == name) return &rule;
    return nullptr;
}

// Takes the letter without its dash, and case counts: 'F' is --force, while 'f' finds nothing.
const Option_Rule* Find_Short_Option(char name) {
    // Rows without a short name hold 0. The test for it keeps a search for the character 0 from
    // answering the first such row, --com.
    for (const Option_Rule& rule : Rules)
        if (rule.Short != 0 && rule.Short == name) return &rule;
    return nullptr;
}

} // namespace orvane::cli
