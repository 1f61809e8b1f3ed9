#pragma once
// The settings file config_atmel_51.kov.

#include "core/app_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr const char* Config_File_Name = "config_atmel_51.kov";
// Fifteen short lines and a file name; anything larger is not a settings file
// and is refused before it is read.
inline constexpr std::uintmax_t Largest_Config_File = 64u * 1024u;

std::string Format_Config(App& app); // the 15 lines, CR LF each
void Save_Config(App& app);
void Load_Config(App& app);

// What a front end that never writes the settings file (the command line)
// takes from it: the port of line 2 (1..8, else 0) and the chip index of line 3
// (an offered chip, else -1), read as Load_Config reads them. A missing, short
// or odd file gives no defaults for what it lacks.
struct Config_Defaults {
    int Com_Port = 0;
    int Device_Index = -1;
};
Config_Defaults Parse_Config_Defaults(std::string_view text);
Config_Defaults Read_Config_Defaults(const std::string& path);

// Beside the program when that folder is writable (and not a system folder
// such as /usr/bin, where an installed program lives), otherwise
// $XDG_CONFIG_HOME/orvane/ (default ~/.config/orvane/).
std::string Default_Config_Path(const std::string& program_dir);

} // namespace orvane
