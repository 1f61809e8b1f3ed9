#pragma once
// Chip commands, the operation sequencer and the automatic run.

#include "base/catalogue.h"
#include "state/app_state.h"

#include <optional>
#include <string>

namespace orvane {

void Select_Device(App& app);
bool Erase_Chip(App& app); // true when the board answered
std::string Read_Device_ID(App& app);
bool Read_Code(App& app); // false when a reply was missing or garbled
bool Blank_Check(App& app);
bool Verify_Code(App& app);
bool Program_Code(App& app);
bool Write_Lock_Bits(App& app);
// The three lock-bit values read from the chip; none when the board gave no
// lock byte (an empty or garbled reply), so a missing answer never passes for
// a lock.
std::optional<Lock_Values> Read_Lock_Bits(App& app, Lock_Values values = {});

// One user-level operation: "LOAD", "SAVE", "VIEW_CODE", "READ", "ERASE",
// "BLANK", "PROGRAM", "VERIFY", "LOCK", "DETECT_ID". Answers "OK", "ERR", or an
// empty text when no port is open. While another operation runs: "ERR".
std::string Program_Control(App& app, const std::string& Mode);

// AUTO PROGRAM: the ticked Auto Function steps, stopping at the first that does
// not answer "OK". Answers the last result.
std::string Auto_Program(App& app);
// READ LOCK: the chip's lock bits into the three boxes.
std::string Read_Lock(App& app);

// The mode of a toolbar key ("tbrProgram" -> "PROGRAM"); empty for none.
std::string Toolbar_Mode(const std::string& key);

} // namespace orvane
