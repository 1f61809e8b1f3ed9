#include "base/config_file.h"

#include "base/atomic_file.h"
#include "base/catalogue.h"
#include "base/text_lines.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* Header_Line = "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE";
constexpr const char* Auto_Reload_On = "AUTO-RELOAD FILE = 1";
constexpr const char* Auto_Reload_Off = "AUTO-RELOAD FILE = 0";

// Lines 5 to 14: the boxes in file order and their labels. The Verify Code box
// has always been stored under the label of line 5; the reader goes by line
// position, so the label is kept as it is for old files to stay comparable.
struct Box_Line {
    Box Which;
    const char* Label;
};
constexpr std::array<Box_Line, Box_Count> Box_Lines = {{
    {Box::Detect_ID, "DETECT ID = "},
    {Box::Erase_Chip, "ERASE CHIP = "},
    {Box::Blank_Check, "BLANK CHECK = "},
    {Box::Program_Code, "PROGRAM CODE = "},
    {Box::Verify_Code, "DETECT ID = "},
    {Box::Write_Config, "WRITE CONFIG = "},
    {Box::Lock_Bit, "WRITE LOCK BIT = "},
    {Box::Lock_Bit1, "LOCK BIT-1 = "},
    {Box::Lock_Bit2, "LOCK BIT-2 = "},
    {Box::Lock_Bit3, "LOCK BIT-3 = "},
}};

// A number as the file writes it: one leading space when not negative.
std::string Str(int value) {
    // The labels end in a space too, so port 3 is written with two spaces after the "=";
    // Number_After_Equals skips both.
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

// The number at the start of the text after the first "=": leading spaces
// allowed, an optional sign, then digits; no number gives 0.
long Number_After_Equals(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return 0;
    std::string_view rest = line.substr(equals + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    long value = 0;
    for (char c : rest) {
        // Text after the digits is passed over: "= 3abc" gives 3.
        if (c < '0' || c > '9') break;
        if (value < 1'000'000'000L) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Tests by creating a real file, since permission bits alone don't show a read-only mount.
bool Folder_Is_Writable(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    std::mt19937 generator{std::random_device{}()};
    // Opening for output would empty an existing file, and the probe is deleted afterwards, so the
    // random number keeps a clash with another name unlikely.
    const fs::path probe = folder / (".orvane-probe-" + std::to_string(generator()));
    {
        // The inner block closes the stream before the remove, because Windows can refuse to
        // delete a file that is still open.
        std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
    }
    fs::remove(probe, error);
    return true;
}

} // namespace

std::string Format_Config(const Config_Values& values) {
    std::string text;
    auto line = [&text](const std::string& content) { text += content + "\r\n"; };
    line(Header_Line);
    line("COM PORT = " + Str(values.Com_Port));
    line("DEVICE = " + Str(values.Device_Index));
    line(values.Auto_Reload ? Auto_Reload_On : Auto_Reload_Off);
    for (const auto& box : Box_Lines)
        line(box.Label + Str(values.Boxes[static_cast<std::size_t>(box.Which)]));
    line(values.File_Name);
    return text;
}

Config_Lines Parse_Config(std::string_view text) {
    const std::vector<std::string_view> lines = Split_Lines(text);
    Config_Lines read;
    // The header, port, chip and reload lines, ten boxes and the file name make 15.
    read.Short = lines.size() < 15;
    read.Line_Count = lines.size();
    // Counts lines from 1. A missing line gives nullopt and leaves its field unset, whereas a line
    // that is there without a number reads as 0.
    auto line = [&lines](std::size_t number) -> std::optional<std::string_view> {
        if (lines.size() < number) return std::nullopt;
        return lines[number - 1];
    };
    if (const auto port_line = line(2)) read.Com_Port = Number_After_Equals(*port_line);
    if (const auto device_line = line(3)) read.Device_Index = Number_After_Equals(*device_line);
    if (const auto reload_line = line(4)) {
        // The whole line must match, so one extra space after the 1 turns reloading off and marks
        // the line as odd.
        read.Auto_Reload = *reload_line == Auto_Reload_On;
        read.Auto_Reload_Odd = !*read.Auto_Reload && *reload_line != Auto_Reload_Off;
    }
    for (std::size_t i = 0; i < Box_Lines.size(); ++i) {
        const auto box_line = line(5 + i);
        if (!box_line) continue;
        // The value is the line's last character as a number; anything that
        // is not a digit counts as 0, a digit other than 0 or 1 (or no
        // character at all) is refused.
        Config_Box_Line& box = read.Boxes[static_cast<std::size_t>(Box_Lines[i].Which)];
        // Set before the test for an empty line, so that Ignored_Lines can report an empty line
        // and skip a missing one.
        box.Present = true;
        if (box_line->empty()) {
            box.Refused = true;
            continue;
        }
        const char last = box_line->back();
        // Only the last character counts: "= 12" gives 2 and is refused, "= 1x" gives 0 and is
        // accepted.
        box.Value = last >= '0' && last <= '9' ? last - '0' : 0;
        box.Refused = box.Value > 1;
    }
    if (const auto file_line = line(15)) read.File_Name = std::string(*file_line);
    return read;
}

std::vector<Ignored_Line> Ignored_Lines(const Config_Lines& read, long chip_count) {
    std::vector<Ignored_Line> ignored;
    auto add = [&ignored](int line, std::string why) {
        ignored.push_back({line, "line " + std::to_string(line) + ": " + std::move(why)});
    };
    if (read.Com_Port && (*read.Com_Port < 0 || *read.Com_Port > 8))
        add(2, "COM PORT = " + std::to_string(*read.Com_Port) +
                   " is not a COM slot (1 to 8, or 0 for none); ignored");
    // With the nine chips now offered, index 8 is the last one taken and 9 is reported.
    if (read.Device_Index && (*read.Device_Index < 0 || *read.Device_Index >= chip_count))
        add(3, "DEVICE = " + std::to_string(*read.Device_Index) +
                   " is not a chip of the list (0 to " + std::to_string(chip_count - 1) +
                   "); ignored");
    if (read.Auto_Reload_Odd) add(4, "AUTO-RELOAD FILE is neither 0 nor 1; taken as 0");
    for (std::size_t i = 0; i < Box_Lines.size(); ++i) {
        const Config_Box_Line& box = read.Boxes[static_cast<std::size_t>(Box_Lines[i].Which)];
        if (!box.Present || !box.Refused) continue;
        const int number = static_cast<int>(5 + i);
        // Parse_Config refuses a box for a last digit of 2 to 9 or for an empty line. In the
        // second case it leaves Value alone, so the start value of that field must not exceed 1
        // for the right message to appear.
        if (box.Value > 1)
            add(number,
                Box_Lines[i].Label + std::to_string(box.Value) + " is neither 0 nor 1; ignored");
        else
            add(number, "the line is empty; ignored");
    }
    // Concerns the file as a whole, hence line number 0 and no "line N" in front of the text.
    if (read.Short)
        ignored.push_back({0, "the file has " + std::to_string(read.Line_Count) +
                                  " lines, not 15; what it lacks keeps its start value"});
    return ignored;
}

Config_Defaults Parse_Config_Defaults(std::string_view text, std::vector<Ignored_Line>* ignored) {
    const Config_Lines read = Parse_Config(text);
    // Only the port and the chip are used here, so complaints about other lines are left out. The
    // caller's list is added to, not cleared, and may be null.
    if (ignored)
        for (Ignored_Line& line : Ignored_Lines(read, static_cast<long>(Offered_Chips.size())))
            if (line.Line == 2 || line.Line == 3) ignored->push_back(std::move(line));
    Config_Defaults defaults;
    // Port 0 draws no complaint from Ignored_Lines, yet it leaves the default port in place just
    // as an out-of-range number does.
    if (read.Com_Port && *read.Com_Port >= 1 && *read.Com_Port <= 8)
        defaults.Com_Port = static_cast<int>(*read.Com_Port);
    // The range is checked on the long, before the cast, so a huge number can't be cut down to a
    // valid index.
    if (read.Device_Index && *read.Device_Index >= 0 &&
        *read.Device_Index < static_cast<long>(Offered_Chips.size()))
        defaults.Device_Index = static_cast<int>(*read.Device_Index);
    return defaults;
}

Config_Defaults Read_Config_Defaults(const std::string& path) {
    std::string text, reason;
    // A missing, unreadable or too large file gives the plain defaults, and the reason is dropped.
    if (path.empty() || !Read_Whole_File(path, text, reason, Largest_Config_File)) return {};
    return Parse_Config_Defaults(text);
}

std::string Full_Path(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    // Tidies the text only: "/a/../b" becomes "/b" without following symbolic links. If no
    // absolute path can be formed, the path comes back as given.
    return error ? path : full.lexically_normal().string();
}

namespace {

// A folder the system's packages own (/usr/bin, /bin, ...; C:\Program Files):
// root or an administrator can write there, but a settings file must never
// land among the system's programs.
bool Is_System_Folder(const std::string& program_dir) {
    const std::string folder = fs::path(program_dir).lexically_normal().generic_string();
#ifdef _WIN32
    const auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string system = lower(fs::path(value).lexically_normal().generic_string());
        if (lower(folder).rfind(system, 0) == 0) return true;
    }
    return false;
#else
    for (const char* system : {"/usr/", "/bin", "/sbin", "/lib"})
        if (folder.rfind(system, 0) == 0) return true;
    return false;
#endif
}

} // namespace

std::string User_Config_Folder() {
#ifdef _WIN32
    const char* app_data = std::getenv("APPDATA");
    if (app_data && *app_data && fs::path(app_data).is_absolute())
        return (fs::path(app_data) / "orvane").string();
    return {};
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "orvane").string();
    if (home && *home) return (fs::path(home) / ".config" / "orvane").string();
    return {};
#endif
}

std::string Default_Config_Path(const std::string& program_dir) {
    const fs::path beside_program = fs::path(program_dir) / Config_File_Name;
    if (!Is_System_Folder(program_dir) && Folder_Is_Writable(program_dir))
        return beside_program.string();
    const std::string folder = User_Config_Folder();
    if (folder.empty()) return beside_program.string();
    std::error_code error;
    fs::create_directories(folder, error);
    return (fs::path(folder) / Config_File_Name).string();
}

} // namespace orvane
