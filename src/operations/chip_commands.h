#pragma once
// The board's chip commands: each one exchange, or one walk over the chip in
// 8-byte groups. They work on the job of the running operation
// (App_State::Job): its chip, its image's end and its lock bits.

#include "base/catalogue.h"
#include "state/app_state.h"

#include <optional>
#include <string>

namespace orvane {

void Select_Device(App& app);
bool Erase_Chip(App& app); // true when the board answered
// The chip's signature as the board answers it; also kept in
// App_State::Signature_Read.
std::string Read_Device_ID(App& app);
bool Read_Code(App& app); // false when a reply was missing or garbled
bool Blank_Check(App& app);
bool Verify_Code(App& app);
// Reads the chip over the verify's range, 0 to Code_End, with the traffic of a
// read, and keeps every byte that differs from the buffer in
// App_State::Compared. False when a reply was missing or garbled (Compared is
// then cleared); true when the whole range was read, equal or not.
bool Compare_Code(App& app);
bool Program_Code(App& app);
bool Write_Lock_Bits(App& app);
// The three lock-bit values read from the chip; none when the board gave no
// lock byte (an empty or garbled reply), so a missing answer never passes for
// a lock.
std::optional<Lock_Values> Read_Lock_Bits(App& app, Lock_Values values = {});

// The start of every chip operation: with a port open, the family select
// code, the start command and the pause. False, after the port notice, when no
// port is open: then nothing is sent.
bool Begin_Chip_Operation(App& app);
// Waits `ms` milliseconds while events keep running.
void Pause(App& app, int ms);

} // namespace orvane
