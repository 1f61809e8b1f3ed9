/*
 * Turns a production job into "key = value" text and back, and turns a job into the plan a run
 * works from. Reading goes through Split_Lines and Check_Format, then Take_Value line by line, and
 * ends with the rules between keys. Writing parses its own text again before it touches the disk.
 * Record_Image notes the image file's size and checksum, and Plan_Job compares them, so a changed
 * image gives no plan. Parse_Job_File and Plan_Job fill local copies and hand them over only on
 * success; otherwise the reason is in `error`.
 */
#include "production/job_file.h"

#include "base/atomic_file.h"
#include "base/catalogue.h"
#include "base/file_lock.h"
#include "base/image_sums.h"
#include "base/intel_hex.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvane::production {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Header_Comment =
    "# ORVANE production job: the chip, image, steps and serial numbers of a run";

// No job comes near this; anything larger was named by mistake.
constexpr std::uintmax_t Largest_Job_File = 64u * 1024u;

// The keys of a job, in the order Job_File_Text writes them.
enum class Key {
    Format,
    Chip,
    Image,
    Image_Size,
    Image_Crc32,
    Image_Format,
    Steps,
    Lock,
    Serial,
    Serial_Overwrite,
    Log,
    Store,
    Count,
    Note
};
// Must match the number of Key values: it sizes the table below and the array that Parse_Job_File
// indexes by Key. A fifteenth key with this count unchanged would give index 14 into 14 elements.
constexpr std::size_t Key_Count = 14;

struct Key_Info {
    Key Which;
    std::string_view Name;
    bool Needed;
};
// Names are matched exactly, so "Chip" is an unknown key. `Needed` marks the keys a job can't do
// without whatever its steps; `lock` depends on the steps and is checked in Parse_Job_File. When
// several needed keys are missing, the first in this order is reported.
constexpr std::array<Key_Info, Key_Count> Keys = {{
    {Key::Format, "format", true},
    {Key::Chip, "chip", true},
    {Key::Image, "image", true},
    {Key::Image_Size, "image_size", true},
    {Key::Image_Crc32, "image_crc32", true},
    {Key::Image_Format, "image_format", true},
    {Key::Steps, "steps", true},
    {Key::Lock, "lock", false},
    {Key::Serial, "serial", false},
    {Key::Serial_Overwrite, "serial_overwrite", false},
    {Key::Log, "log", true},
    {Key::Store, "store", false},
    {Key::Count, "count", true},
    {Key::Note, "note", false},
}};

const Key_Info* Find_Key(std::string_view name) {
    for (const Key_Info& info : Keys)
        if (info.Name == name) return &info;
    return nullptr;
}

// The result is a view into `text`, not a copy; text of blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One "key = value" line of the text.
struct Line {
    int Number = 0;
    // Both views point into the text given to Split_Lines, which must outlive the line.
    std::string_view Key;
    std::string_view Value;
};

// The text's lines that are neither blank nor comments, split at their first
// '='; a line that is no "key = value" has an empty key.
std::vector<Line> Split_Lines(std::string_view text) {
    std::vector<Line> lines;
    // Left in, these bytes would belong to the first line: a comment there would not start with
    // '#', and a key there would be unknown.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // a byte-order mark
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so errors name the line an editor shows. Counting
        // from 1 leaves 0 free to mean "not given" in Parse_Job_File.
        ++number;
        // Trim takes only spaces and tabs, so the '\r' of a Windows line end must go here;
        // otherwise it would stay on the value and be refused as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view body = Trim(line);
        if (body.empty() || body.front() == '#') continue;
        // Only the first '=' splits, so a value may hold more of them: "store = a?b=c" gives
        // "store" and "a?b=c". A '#' further along the line stays in the value as well.
        const auto equals = body.find('=');
        if (equals == std::string_view::npos)
            lines.push_back({number, {}, {}});
        else
            lines.push_back({number, Trim(body.substr(0, equals)), Trim(body.substr(equals + 1))});
    }
    return lines;
}

// from_chars would accept '-' for a signed type, so signs are refused first. The whole text must
// be used up: "12x" stops at the 'x' and fails, though `value` then already holds 12. A number too
// large for its type fails too.
template <typename Number> bool Parse_Decimal(std::string_view text, Number& value) {
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

bool Parse_Crc(std::string_view text, std::uint32_t& crc) {
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        }))
        return false;
    // Eight hex digits fit a 32-bit number exactly, so this can't fail and its result is not
    // looked at. The digit check above also keeps out a "0x" prefix.
    std::from_chars(text.data(), text.data() + text.size(), crc, 16);
    return true;
}

// The offered chip of that name, letter case aside; empty when none.
std::string Offered_Chip(std::string_view name) {
    for (std::string_view chip : Offered_Chips)
        if (chip.size() == name.size() &&
            std::equal(chip.begin(), chip.end(), name.begin(), [](char a, char b) {
                // Only the given name is raised to upper case, so an offered name is found only if
                // it holds no lower-case letters itself. The size test before this keeps
                // std::equal from reading past the end of `name`.
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return std::string(chip);
    return {};
}

// The newest format a "format" line names, checked before anything else of
// the text: a job of a newer format may have keys and values this program
// does not know. Empty when the job may be read on.
std::string Check_Format(const std::vector<Line>& lines) {
    // A good format line does not end the search, so a second one is looked at as well; the repeat
    // itself is refused later in Parse_Job_File. Text with no format line passes here and is
    // reported there as lacking the key.
    for (const Line& line : lines) {
        if (line.Key != "format") continue;
        int format = 0;
        if (!Parse_Decimal(line.Value, format) || format < 1)
            return "line " + std::to_string(line.Number) + ": format: '" + std::string(line.Value) +
                   "' is no job format (this ORVANE reads format " + std::to_string(Job_Format) +
                   ")";
        if (format > Job_Format)
            return "this job is of format " + std::to_string(format) +
                   ", made by a newer ORVANE; this ORVANE reads format " +
                   std::to_string(Job_Format);
    }
    return {};
}

// Whether a station database's name holds a password: "user:secret@host",
// or a password parameter.
bool Holds_Password(std::string_view store) {
    const auto scheme = store.find("://");
    if (scheme == std::string_view::npos) return false;
    const std::string_view rest = store.substr(scheme + 3);
    // The last '@' before the first '/' ends the user part, and a ':' inside that part means a
    // password. "user:x@host/db" has one; in "user@host:5432/db" the ':' comes after the '@' and
    // belongs to the port.
    const auto at = rest.substr(0, rest.find('/')).rfind('@');
    if (at != std::string_view::npos && rest.substr(0, at).find(':') != std::string_view::npos)
        return true;
    // The search starts at the '?', so a first parameter is found by '?' and a later one by '&'. A
    // parameter whose name merely ends in "password" matches neither.
    const auto query = rest.find('?');
    return query != std::string_view::npos &&
           (rest.find("?password=", query) != std::string_view::npos ||
            rest.find("&password=", query) != std::string_view::npos);
}

// Takes the value of one line into the job; why it can't be taken, else
// empty.
std::string Take_Value(Key key, std::string_view value, Job_File& job) {
    const std::string text(value);
    if (value.empty() && key != Key::Note) return "no value";
    // The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be negative
    // there and be refused as below 0x20.
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }))
        return "a control character in the value";
    switch (key) {
    case Key::Format:
        return {}; // checked first, by Check_Format
    case Key::Chip:
        // Keeps the offered list's spelling, whatever letter case the line used, so Find_Device is
        // later asked for the listed name.
        job.Chip = Offered_Chip(value);
        return job.Chip.empty() ? "unknown chip '" + text + "'" : "";
    case Key::Image:
        job.Image = text;
        return {};
    case Key::Image_Size:
        return Parse_Decimal(value, job.Image_Size) ? "" : "'" + text + "' is no number of bytes";
    case Key::Image_Crc32:
        return Parse_Crc(value, job.Image_Crc32) ? "" : "'" + text + "' is not 8 hex digits";
    case Key::Image_Format:
        if (value != "hex" && value != "bin") return "'" + text + "' is neither hex nor bin";
        job.Format = text;
        return {};
    case Key::Steps: {
        std::string error;
        return Parse_Step_Names(value, job.Steps, error) ? "" : error;
    }
    case Key::Lock:
        if (!Parse_Decimal(value, job.Lock_Level) || job.Lock_Level < 1 || job.Lock_Level > 3)
            return "wants 1, 2 or 3, not '" + text + "'";
        return {};
    case Key::Serial: {
        // Parsed here only so that bad syntax is reported with its line; the parsed field is
        // dropped and the text kept. Plan_Job has it checked against the plan through
        // Check_Serial_Field.
        Serial_Field field;
        std::string error;
        // An error worded for the command line starts with "--serial ", 9 characters. They are cut
        // off because Line_Error already puts the key in front.
        if (!Parse_Serial_Field(value, field, error))
            return error.rfind("--serial ", 0) == 0 ? error.substr(9) : error;
        job.Serial = text;
        return {};
    }
    case Key::Serial_Overwrite:
        if (value != "yes" && value != "no") return "wants yes or no, not '" + text + "'";
        job.Serial_Overwrite = value == "yes";
        return {};
    case Key::Log:
        job.Log = text;
        return {};
    case Key::Store:
        if (Holds_Password(value))
            return "a password never goes into a job file: put it in ~/.pgpass (or the file "
                   "PGPASSFILE names), or in PGPASSWORD";
        job.Store = text;
        return {};
    case Key::Count:
        if (!Parse_Decimal(value, job.Count))
            return "'" + text + "' is no number of units (0: until stopped)";
        return {};
    case Key::Note:
        job.Note = text;
        return {};
    }
    return {};
}

std::string Line_Error(int number, std::string_view key, const std::string& why) {
    return "line " + std::to_string(number) + ": " + std::string(key) + ": " + why;
}

// The path a run takes for `path`, and whether a file is there.
bool Is_There(const std::string& path) {
    // A failed look, as in a folder that can't be entered, gives false like a file that isn't
    // there.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

} // namespace

std::string Job_File_Text(const Job_File& job) {
    std::string text(Header_Comment);
    text += "\n";
    const auto add = [&](std::string_view key, const std::string& value) {
        text += std::string(key) + " = " + value + "\n";
    };
    add("format", std::to_string(Job_Format));
    add("chip", job.Chip);
    add("image", job.Image);
    add("image_size", std::to_string(job.Image_Size));
    add("image_crc32", Hex32(job.Image_Crc32));
    add("image_format", job.Format);
    add("steps", job.Steps.Names());
    // A level without the lock step is written too, not silently dropped: Parse_Job_File refuses
    // such text, and so Write_Job_File refuses the job.
    if (job.Steps.Has(Step::Lock) || job.Lock_Level) add("lock", std::to_string(job.Lock_Level));
    if (!job.Serial.empty()) add("serial", job.Serial);
    // Written even without a serial field when it is set, so the setting is not lost on reading
    // back.
    if (!job.Serial.empty() || job.Serial_Overwrite)
        add("serial_overwrite", job.Serial_Overwrite ? "yes" : "no");
    add("log", job.Log);
    // Left out when unset, because Take_Value refuses an empty store. A needed key such as `log`
    // is written even when empty, and the text then does not parse.
    if (!job.Store.empty()) add("store", job.Store);
    add("count", std::to_string(job.Count));
    if (!job.Note.empty()) add("note", job.Note);
    return text;
}

bool Parse_Job_File(std::string_view text, Job_File& job, std::string& error) {
    const std::vector<Line> lines = Split_Lines(text);
    // A newer job may have keys, values and lines of other shapes: its format
    // is said before anything else.
    if (error = Check_Format(lines); !error.empty()) return false;
    // Filled in place of `job`, which stays as it was when a line or a later check fails.
    Job_File out;
    std::array<int, Key_Count> given{}; // the line each key is on; 0: none
    for (const Line& line : lines) {
        if (line.Key.empty()) {
            error = "line " + std::to_string(line.Number) + ": not a \"key = value\" line";
            return false;
        }
        const Key_Info* info = Find_Key(line.Key);
        if (!info) {
            error = "line " + std::to_string(line.Number) + ": unknown key '" +
                    std::string(line.Key) + "'";
            return false;
        }
        int& first = given[static_cast<std::size_t>(info->Which)];
        if (first) {
            error = "line " + std::to_string(line.Number) + ": the key '" + std::string(line.Key) +
                    "' is given twice (first on line " + std::to_string(first) + ")";
            return false;
        }
        first = line.Number;
        if (std::string why = Take_Value(info->Which, line.Value, out); !why.empty()) {
            error = Line_Error(line.Number, line.Key, why);
            return false;
        }
    }
    for (const Key_Info& info : Keys)
        if (info.Needed && !given[static_cast<std::size_t>(info.Which)]) {
            error = "the key '" + std::string(info.Name) + "' is missing";
            return false;
        }
    // `lock` and the lock step must come together or not at all. This waits until the lines are
    // all read, since `lock` may stand above `steps`.
    const int lock_line = given[static_cast<std::size_t>(Key::Lock)];
    if (out.Steps.Has(Step::Lock) && !lock_line) {
        error = "the key 'lock' is missing: the lock step needs a level (1, 2 or 3)";
        return false;
    }
    if (!out.Steps.Has(Step::Lock) && lock_line) {
        error = Line_Error(lock_line, "lock", "the steps have no lock step");
        return false;
    }
    job = out;
    return true;
}

// Only the key counts, not its value, so a job of a newer or unreadable format is still recognised
// and can get its proper error from Parse_Job_File.
bool Is_Job_Text(std::string_view text) {
    const std::vector<Line> lines = Split_Lines(text);
    return std::any_of(lines.begin(), lines.end(),
                       [](const Line& line) { return line.Key == "format"; });
}

bool Read_Job_File(const std::string& path, Job_File& job, std::string& error) {
    std::error_code status_error;
    // Asked first for a plainer message. Other trouble with the path falls through to the read,
    // which gives its own reason.
    if (fs::status(path, status_error).type() == fs::file_type::not_found) {
        error = path + ": no such file";
        return false;
    }
    std::string text, reason;
    if (!Read_Whole_File(path, text, reason, Largest_Job_File)) {
        error = path + ": can't be read: " + reason;
        return false;
    }
    if (!Parse_Job_File(text, job, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool Write_Job_File(const std::string& path, const Job_File& job, std::string& error) {
    // What is written reads back as this job, or nothing is written: a value
    // with a line break or spaces at its ends would come back as another.
    const std::string text = Job_File_Text(job);
    Job_File back;
    std::string why;
    // `why` stays empty when the text parses but gives another job, as a note "a " that comes back
    // as "a". A note "a\nb" fails in the parsing instead, since "b" alone is no "key = value"
    // line.
    if (!Parse_Job_File(text, back, why) || !(back == job)) {
        error = path + ": the job would not read back as it is" + (why.empty() ? "" : ": " + why) +
                " (a value with a line break, or with spaces at its ends?)";
        return false;
    }
    // Never over a file a running production keeps (its own job among them).
    if (const std::string held = Held_File_Text(path, {}); !held.empty()) {
        error = held + "; not replaced.";
        return false;
    }
    std::string reason;
    if (!Write_File_Atomically(path, text, reason)) {
        error = path + ": can't be written: " + reason;
        return false;
    }
    return true;
}

// Gives a path relative to the job's folder for a file inside it, so folder and job can be moved
// together. For /w/jobs/a.job, /w/jobs/img/x.hex becomes "img/x.hex", but /w/x.hex would need ".."
// and stays absolute. Paths are compared as text, without following links.
std::string Path_In_Job(const std::string& job_path, const std::string& path) {
    std::error_code ignored;
    const fs::path folder = fs::absolute(job_path, ignored).lexically_normal().parent_path();
    const fs::path target = fs::absolute(path, ignored).lexically_normal();
    const fs::path relative = target.lexically_relative(folder);
    // The relative path is empty when there is none, as between two Windows drives. generic_string
    // writes '/' on each platform.
    if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
    return target.string();
}

// The way back from Path_In_Job: "img/x.hex" in jobs/a.job gives jobs/img/x.hex. A job path
// without a folder leaves `path` as it is, relative to the current folder.
std::string Job_Path(const std::string& job_path, const std::string& path) {
    const fs::path given(path);
    // On Windows a path such as "\x.hex" or "C:x.hex" has a root but is not absolute; it must not
    // be joined to the job's folder either.
    if (given.is_absolute() || given.has_root_path()) return path;
    const fs::path folder = fs::path(job_path).parent_path();
    return folder.empty() ? path : (folder / given).string();
}

// Sets only the size and checksum; the image's name and format are left to the caller. Both come
// from the file's raw bytes, so a hex file saved with other line ends counts as changed even if
// its data is the same.
bool Record_Image(Job_File& job, const std::string& image_path, std::string& error) {
    std::error_code ignored;
    if (!Is_There(image_path)) {
        error = image_path + ": no such file";
        return false;
    }
    if (fs::is_directory(image_path, ignored)) {
        error = image_path + ": is a folder, not an image file";
        return false;
    }
    std::string bytes, reason;
    if (!Read_Whole_File(image_path, bytes, reason, Largest_Hex_File)) {
        error = image_path + ": " + reason;
        return false;
    }
    job.Image_Size = bytes.size();
    job.Image_Crc32 = Crc32(bytes);
    return true;
}

// Checks chip, steps, lock and format itself, so it also holds for a job that did not come through
// Parse_Job_File. `job_path` is where a relative image path starts from.
bool Plan_Job(const Job_File& job, const std::string& job_path, Plan& plan, Serial_Field& field,
              std::string& error) {
    const Device_Record* chip = Find_Device(job.Chip);
    if (!chip || !chip->Offered) {
        error = "unknown chip '" + job.Chip + "'";
        return false;
    }
    if (job.Steps.Empty()) {
        error = "the job has no steps";
        return false;
    }
    if (error = Check_Read_Back(job.Steps); !error.empty()) return false;
    // Level 2 without the lock step compares false with true and is refused, as is the step with
    // level 0. The range is tested separately, since a level of 4 with the step passes the first
    // test.
    if (job.Steps.Has(Step::Lock) != (job.Lock_Level != 0) || job.Lock_Level < 0 ||
        job.Lock_Level > 3) {
        error = job.Steps.Has(Step::Lock)
                    ? "the lock step needs a level: lock = 1, 2 or 3"
                    : "lock = " + std::to_string(job.Lock_Level) + " needs the lock step";
        return false;
    }
    if (job.Lock_Level == 3 && !chip->Lock_Bit3) {
        error = "the " + job.Chip + " has no Lock Bit3: use lock 1 or 2";
        return false;
    }
    if (job.Format != "hex" && job.Format != "bin") {
        error = "image_format '" + job.Format + "' is neither hex nor bin";
        return false;
    }
    const Image_Format format = job.Format == "bin" ? Image_Format::Binary : Image_Format::Hex;
    const std::string path = Job_Path(job_path, job.Image);
    std::error_code ignored;
    if (!Is_There(path)) {
        error = path + ": no such file";
        return false;
    }
    if (fs::is_directory(path, ignored)) {
        error = path + ": is a folder, not an image file";
        return false;
    }
    // The bytes are read once: those checked against the job are those read
    // as the image.
    std::string bytes, reason;
    // A binary file larger than the buffer it is parsed into can't be an image, so the read is
    // limited to that size. Hex text takes several characters for each data byte and has its own
    // limit.
    const std::uintmax_t largest = format == Image_Format::Binary
                                       ? static_cast<std::uintmax_t>(Cell_Buffer::Size)
                                       : Largest_Hex_File;
    if (!Read_Whole_File(path, bytes, reason, largest)) {
        error = path + ": " + reason;
        return false;
    }
    if (const std::uint32_t crc = Crc32(bytes); crc != job.Image_Crc32) {
        error = "the image changed since the job was made: file checksum " +
                Hex32(job.Image_Crc32) + " recorded, " + Hex32(crc) + " now";
        return false;
    }
    // Still needed after the checksum: files of different lengths can share a CRC-32, and the
    // recorded size may have been edited by hand.
    if (bytes.size() != job.Image_Size) {
        error = "the image changed since the job was made: " + std::to_string(job.Image_Size) +
                " bytes recorded, " + std::to_string(bytes.size()) + " now";
        return false;
    }
    Plan out;
    const Hex_Parse_Result parsed = format == Image_Format::Binary
                                        ? Parse_Binary_Image(bytes, out.Image)
                                        : Parse_Intel_Hex(bytes, out.Image);
    if (!parsed.Ok) {
        error = path + ": " + parsed.Error;
        return false;
    }
    // A hex file without its end record may have been cut short, so its data is not used although
    // it parsed.
    if (!parsed.Has_End) {
        error = path + ": " + No_End_Record;
        return false;
    }
    // An end equal to the chip's top is accepted; only one above it is refused.
    if (parsed.Code_End > chip->Top) {
        error = path + " holds data up to " + Hex_Address(parsed.Code_End) +
                ", past the top of the " + job.Chip + " (" + Hex_Address(chip->Top) + ")";
        return false;
    }
    out.Chip = job.Chip;
    out.Steps = job.Steps;
    out.Lock_Level = job.Lock_Level;
    out.Image_File = path;
    out.Format = format;
    out.Image_End = parsed.Code_End;
    out.Count = job.Count;
    // Keeps its defaults when the job has no serial field; Serial_Overwrite is then not looked at.
    Serial_Field checked;
    if (!job.Serial.empty())
        if (error = Check_Serial_Field(out, job.Serial, job.Serial_Overwrite, checked);
            !error.empty())
            return false;
    // Both results change only here, after the last check, so a failed call leaves the caller's
    // plan and field as they were.
    plan = std::move(out);
    field = checked;
    return true;
}

} // namespace orvane::production
