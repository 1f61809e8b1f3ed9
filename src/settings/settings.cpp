#include "settings/settings.h"

#include "core/atomic_file.h"
#include "core/core.h"
#include "core/presenter.h"
#include "link/port_select.h"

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
        if (c < '0' || c > '9') break;
        if (value < 1'000'000'000L) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::vector<std::string_view> Split_Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

std::string Full_Path(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

bool Folder_Is_Writable(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    std::mt19937 generator{std::random_device{}()};
    const fs::path probe = folder / (".orvane-probe-" + std::to_string(generator()));
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
    }
    fs::remove(probe, error);
    return true;
}

} // namespace

std::string Format_Config(App& app) {
    Presenter& ui = app.Ui;
    std::string text;
    auto line = [&text](const std::string& content) { text += content + "\r\n"; };
    line(Header_Line);
    line("COM PORT = " + Str(app.State.Com_Port));
    line("DEVICE = " + Str(ui.Get_Device_Index()));
    line(ui.Get_Auto_Reload() ? Auto_Reload_On : Auto_Reload_Off);
    for (const auto& box : Box_Lines)
        line(box.Label + Str(ui.Get_Box(box.Which)));
    line(ui.Get_File_Name());
    return text;
}

void Save_Config(App& app) {
    if (app.Config_Path.empty()) return;
    std::string reason;
    if (!Write_File_Atomically(app.Config_Path, Format_Config(app), reason))
        app.Ui.Show_Message("Error to save config");
}

void Load_Config(App& app) {
    if (app.Config_Path.empty()) return;
    // The very first start has no settings file: that is not an error.
    std::error_code error;
    if (fs::symlink_status(app.Config_Path, error).type() == fs::file_type::not_found) return;

    std::string text, reason;
    if (!Read_Whole_File(app.Config_Path, text, reason, Largest_Config_File)) {
        app.Ui.Show_Message("Error to load config " + Full_Path(app.Config_Path));
        return;
    }
    const std::vector<std::string_view> lines = Split_Lines(text);
    // Each line is applied as it is read. A line that is missing, or whose
    // value the window refuses, keeps its start value and the load goes on
    // with the next one, so that nothing the file holds is lost when it is
    // written back; one message at the end names the file.
    bool refused = lines.size() < 15;
    auto line = [&lines](std::size_t number) -> std::optional<std::string_view> {
        if (lines.size() < number) return std::nullopt;
        return lines[number - 1];
    };

    if (const auto port_line = line(2)) {
        const long port = Number_After_Equals(*port_line);
        if (port >= 1 && port <= 8 && app.Ui.Get_Com_Enabled(static_cast<int>(port)))
            Choose_Com_Item(app, static_cast<int>(port));
    }

    if (const auto device_line = line(3)) {
        const long index = Number_After_Equals(*device_line);
        if (index >= 0 && index < app.Ui.Device_List_Count())
            Set_Device_Index(app, static_cast<int>(index));
        else
            refused = true;
    }

    if (const auto reload_line = line(4)) app.Ui.Set_Auto_Reload(*reload_line == Auto_Reload_On);

    for (std::size_t i = 0; i < Box_Lines.size(); ++i) {
        const auto box_line = line(5 + i);
        if (!box_line) continue;
        // The value is the line's last character as a number; anything that
        // is not a digit counts as 0, a digit other than 0 or 1 (or no
        // character at all) is refused.
        if (box_line->empty()) {
            refused = true;
            continue;
        }
        const char last = box_line->back();
        const int value = last >= '0' && last <= '9' ? last - '0' : 0;
        if (value > 1) {
            refused = true;
            continue;
        }
        Set_Box(app, Box_Lines[i].Which, value);
    }

    if (const auto file_line = line(15)) app.Ui.Set_File_Name(std::string(*file_line));
    if (refused) app.Ui.Show_Message("Error to load config " + Full_Path(app.Config_Path));
}

Config_Defaults Parse_Config_Defaults(std::string_view text) {
    Config_Defaults defaults;
    const std::vector<std::string_view> lines = Split_Lines(text);
    if (lines.size() >= 2) {
        const long port = Number_After_Equals(lines[1]);
        if (port >= 1 && port <= 8) defaults.Com_Port = static_cast<int>(port);
    }
    if (lines.size() >= 3) {
        const long index = Number_After_Equals(lines[2]);
        if (index >= 0 && index < static_cast<long>(Offered_Chips.size()))
            defaults.Device_Index = static_cast<int>(index);
    }
    return defaults;
}

Config_Defaults Read_Config_Defaults(const std::string& path) {
    std::string text, reason;
    if (path.empty() || !Read_Whole_File(path, text, reason, Largest_Config_File)) return {};
    return Parse_Config_Defaults(text);
}

// A folder the system's packages own (/usr/bin, /bin, ...): root can write
// there, but a settings file must never land among the system's programs.
bool Is_System_Folder(const std::string& program_dir) {
    const std::string folder = fs::path(program_dir).lexically_normal().generic_string();
    for (const char* system : {"/usr/", "/bin", "/sbin", "/lib"})
        if (folder.rfind(system, 0) == 0) return true;
    return false;
}

std::string Default_Config_Path(const std::string& program_dir) {
    const fs::path beside_program = fs::path(program_dir) / Config_File_Name;
    if (!Is_System_Folder(program_dir) && Folder_Is_Writable(program_dir))
        return beside_program.string();

    fs::path folder;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        folder = fs::path(xdg) / "orvane";
    else if (home && *home)
        folder = fs::path(home) / ".config" / "orvane";
    else
        return beside_program.string();
    std::error_code error;
    fs::create_directories(folder, error);
    return (folder / Config_File_Name).string();
}

} // namespace orvane
