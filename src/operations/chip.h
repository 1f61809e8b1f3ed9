#pragma once
// Chip commands, the operation sequencer and the automatic run.

#include "base/catalogue.h"
#include "state/app_state.h"

#include <optional>
#include <string>
#include <string_view>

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

// One user-level operation. A front end names it by its mode text ("READ",
// "VIEW_CODE", ...) or by the enum.
enum class Mode { Load, Save, View_Code, Read, Erase, Blank, Program, Verify, Lock, Detect_ID };
// "LOAD" -> Mode::Load; none for a text that names no mode.
std::optional<Mode> Mode_Of(std::string_view text);
const char* Mode_Text(Mode mode);

// How an operation or an automatic run ended: it worked; it failed (on the
// chip, on the link, or it was refused because another operation runs); or
// nothing was done because no port is open (the port notice was shown).
enum class Op_Result { Ok, Failed, No_Port };
// The result as the front ends have always seen it: "OK", "ERR" or "".
const char* Result_Text(Op_Result result);

Op_Result Run_Operation(App& app, Mode mode);
// AUTO PROGRAM: the ticked Auto Function steps, stopping at the first that
// does not succeed. Answers the last result.
Op_Result Run_Automatic(App& app);
// READ LOCK: the chip's lock bits into the three boxes.
Op_Result Run_Read_Lock(App& app);

// The same three with their results as text: "OK", "ERR", or an empty text
// when no port is open. While another operation runs: "ERR". A mode text that
// names no mode: "ERR".
std::string Program_Control(App& app, const std::string& Mode);
std::string Auto_Program(App& app);
std::string Read_Lock(App& app);

// A failed verify in words, the same for every front end: "2 bytes differ",
// the first differing address and its group as four hex digits, the byte the
// buffer has there and the byte the chip answered.
struct Verify_Failure_Words {
    std::string Count;                    // "1 byte differs", "2 bytes differ"
    std::string First;                    // "0013"
    std::string Group;                    // "0010"
    std::string Expected_Byte, Read_Byte; // "3A"; "??" when the reply was short
    // "first mismatch at 0x0013: expected 3A, read FF; 2 bytes differ in the
    // group at 0x0010"
    std::string Sentence;
};
Verify_Failure_Words Describe(const Verify_Failure& failure);

// The mode of a toolbar key ("tbrProgram" -> "PROGRAM"); empty for none.
std::string Toolbar_Mode(const std::string& key);

} // namespace orvane
