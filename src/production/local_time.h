#pragma once
// The time of a unit as the log writes it: ISO 8601 in local time, with the
// offset from UTC ("2026-05-04T09:15:02+02:00").

#include <chrono>
#include <string>

namespace orvane::production {

// `utc` as the local time `offset_seconds` east of UTC, with that offset.
std::string Format_Iso_Time(std::chrono::sys_seconds utc, long offset_seconds);
// How far the local time is east of UTC at `utc`, in seconds (the time zone
// of the machine, with its daylight saving time).
long Local_Offset(std::chrono::sys_seconds utc);
// Now, as Format_Iso_Time writes it in local time.
std::string Iso_Now();

} // namespace orvane::production
