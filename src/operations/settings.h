#pragma once
// The settings file on the program's state: what the window shows is saved at
// shut-down and restored at start-up.

#include "base/config_file.h"
#include "state/app_state.h"

#include <string>

namespace orvane {

std::string Format_Config(App& app); // the 15 lines, CR LF each
void Save_Config(App& app);
void Load_Config(App& app);

} // namespace orvane
