#pragma once
// Local time as the program writes it: ISO 8601 with the offset from UTC
// ("2026-05-04T09:15:02+02:00"), as a unit log has it, and the time of day.

#include <chrono>
#include <string>

namespace orvane {

// `utc` as the local time `offset_seconds` east of UTC, with that offset.
std::string Format_Iso_Time(std::chrono::sys_seconds utc, long offset_seconds);
// How far the local time is east of UTC at `utc`, in seconds (the time zone
// of the machine, with its daylight saving time).
long Local_Offset(std::chrono::sys_seconds utc);
// Now, as Format_Iso_Time writes it in local time.
std::string Iso_Now();
// The local time of day now, "09:15:02".
std::string Clock_Now();

} // namespace orvane
