#pragma once
// The settings file config_atmel_51.kov: fifteen lines, read by position.

#include "base/boxes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr const char* Config_File_Name = "config_atmel_51.kov";
// Fifteen short lines and a file name; anything larger is not a settings file
// and is refused before it is read.
inline constexpr std::uintmax_t Largest_Config_File = 64u * 1024u;

// What the file stores.
struct Config_Values {
    int Com_Port = 0;
    int Device_Index = -1;
    bool Auto_Reload = true;
    std::array<int, Box_Count> Boxes{}; // in the order of Box
    std::string File_Name;
};
// The 15 lines, CR LF each.
std::string Format_Config(const Config_Values& values);

// A box line as read: missing, refused (empty, or a digit above 1), or a value.
struct Config_Box_Line {
    bool Present = false;
    bool Refused = false;
    int Value = 0;
};
// What a file holds, line by line; a line the file lacks is empty here. The
// numbers are what follows the "=" (leading spaces, a sign, digits), not yet
// checked against what the program offers.
struct Config_Lines {
    std::optional<long> Com_Port;     // line 2
    std::optional<long> Device_Index; // line 3
    std::optional<bool> Auto_Reload;  // line 4
    bool Auto_Reload_Odd = false;     // line 4 is neither the "= 1" nor the "= 0" text
    std::array<Config_Box_Line, Box_Count> Boxes{}; // lines 5 to 14
    std::optional<std::string> File_Name;           // line 15
    bool Short = false;                             // fewer than 15 lines
    std::size_t Line_Count = 0;
};
Config_Lines Parse_Config(std::string_view text);

// A line of the file whose value the program can't take, and why, as a
// person reads it: "line 3: DEVICE = 40 is not a chip of the list (0 to 12);
// ignored". Line 0 stands for the file as a whole (too few lines).
struct Ignored_Line {
    int Line = 0;
    std::string Why;
};
// Every such line, in file order; chip_count is the length of the chip list.
std::vector<Ignored_Line> Ignored_Lines(const Config_Lines& read, long chip_count);

// What a front end that never writes the settings file (the command line)
// takes from it: the port of line 2 (1..8, else 0) and the chip index of line 3
// (an offered chip, else -1), read as the settings load reads them. A missing,
// short or odd file gives no defaults for what it lacks.
struct Config_Defaults {
    int Com_Port = 0;
    int Device_Index = -1;
};
// The lines 2 and 3 that were ignored are added to ignored when it is given.
Config_Defaults Parse_Config_Defaults(std::string_view text,
                                      std::vector<Ignored_Line>* ignored = nullptr);
Config_Defaults Read_Config_Defaults(const std::string& path);

// The path with its folders made absolute, as messages name a file.
std::string Full_Path(const std::string& path);

// The folder of a person's own settings: on Windows %APPDATA%\orvane, where
// Windows programs keep theirs; elsewhere $XDG_CONFIG_HOME/orvane (default
// ~/.config/orvane). Empty when the environment names no such place.
std::string User_Config_Folder();

// Beside the program when that folder is writable (and not a system folder
// such as /usr/bin or C:\Program Files, where an installed program lives),
// otherwise in the user's settings folder (made when missing).
std::string Default_Config_Path(const std::string& program_dir);

} // namespace orvane
