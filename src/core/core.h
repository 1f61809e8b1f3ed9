#pragma once
// Program-wide procedures of the core: the lock-bit rules, the chip selection
// and the start-up and shut-down sequences.

#include "core/app_state.h"
#include "core/presenter.h"

#include <array>
#include <string_view>

namespace orvane {

inline constexpr std::array<std::string_view, 9> Offered_Chips = {
    "AT89S2051", "AT89S4051", "AT89LP2052", "AT89LP4052", "AT89S51",
    "AT89S52",   "AT89S53",   "AT89S8252",  "AT89S8253"};

// Sets a box; when it is a lock-bit box and its value changes, runs the
// lock-bit rules (each change made by a rule runs the rules of its box).
void Set_Box(App& app, Box box, int value);
// The user changed a lock-bit box by a click: run the rules for its new value.
void Lock_Box_Clicked(App& app, Box box);

// Moves the device list's selection; when the index changes, applies the chip.
void Set_Device_Index(App& app, int index);

// Start-up, in order: the chip list, the port scan, the settings file, the HEX
// file of the last run. `Device_Top` starts at 65535.
void Start_Up(App& app);
// Shut-down: writes the settings file, once, however often it is called.
void Shut_Down(App& app);

} // namespace orvane
