/*
 * Turns a UTC instant into ISO 8601 local text, with the zone offset worked out apart from the
 * formatting. Iso_Now reads the system clock once, cut to whole seconds, and hands that instant to
 * both Local_Offset and Format_Iso_Time, so the offset fits the very moment printed. Clock_Now
 * slices its answer out of the same text and so depends on its column layout.
 */
#include "base/local_time.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace orvane {

std::string Format_Iso_Time(std::chrono::sys_seconds utc, long offset_seconds) {
    using namespace std::chrono;
    const sys_seconds local = utc + seconds(offset_seconds);
    const sys_days midnight = floor<days>(local);
    const year_month_day date(midnight);
    const hh_mm_ss<seconds> time(local - midnight);
    // The sign is printed separately, so only the magnitude is split: -12600 seconds gives 210
    // minutes, shown as -03:30.
    const long minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02ld:%02ld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), offset_seconds < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

long Local_Offset(std::chrono::sys_seconds utc) {
    using namespace std::chrono;
    // std::localtime answers in one buffer shared by the whole program: one
    // board's thread at a time reads it.
    static std::mutex guard;
    const std::time_t t = system_clock::to_time_t(utc);
    std::tm local{};
    {
        std::lock_guard lock(guard);
        const std::tm* found = std::localtime(&t);
        // With no local time to be had, the offset 0 makes the caller print UTC.
        if (found == nullptr) return 0;
        local = *found;
    }
    // The local wall clock read as if it were UTC, less the UTC time.
    const sys_days date{year(local.tm_year + 1900) /
                        month(static_cast<unsigned>(local.tm_mon + 1)) /
                        day(static_cast<unsigned>(local.tm_mday))};
    const sys_seconds wall =
        date + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
    // At 07:15:02 UTC a wall clock of 09:15:02 gives 7200.
    return static_cast<long>((wall - utc).count());
}

std::string Clock_Now() {
    return Iso_Now().substr(11, 8);
}

std::string Iso_Now() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return Format_Iso_Time(now, Local_Offset(now));
}

} // namespace orvane
