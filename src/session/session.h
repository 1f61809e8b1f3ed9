#pragma once
// Start-up and shut-down of a program session, as named steps a front end can
// run one by one (the window runs them all; the command line runs only those
// it needs).

#include "state/app_state.h"

#include <string>

namespace orvane {

// Fills the device list with the offered chips and selects the first
// (Device_Top is 65535 until a chip is applied).
void Fill_Device_List(App& app);
// Reads the settings file, then loads the code file it names (if any), or
// `file` instead when one is given: the last run's file is then not looked
// at, and when `file` can't be read no file is named.
void Restore_Settings(App& app, const std::string& file = {});

// Start-up, in order: the chip list, the port scan, the settings file, the HEX
// file of the last run (or `file`, see Restore_Settings). `Device_Top` starts
// at 65535.
void Start_Up(App& app, const std::string& file = {});
// Shut-down: writes the settings file, once, however often it is called.
void Shut_Down(App& app);

} // namespace orvane
