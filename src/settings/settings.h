#pragma once
// The settings file config_atmel_51.kov.

#include "core/app_state.h"

#include <string>

namespace orvane {

inline constexpr const char* Config_File_Name = "config_atmel_51.kov";

std::string Format_Config(App& app); // the 15 lines, CR LF each
void Save_Config(App& app);
void Load_Config(App& app);

// Beside the program when that folder is writable, otherwise
// $XDG_CONFIG_HOME/orvane/ (default ~/.config/orvane/).
std::string Default_Config_Path(const std::string& program_dir);

} // namespace orvane
