#pragma once
// What a serial port and its COM slots both know of device names.

#include <string>

namespace orvane::serial_paths {

constexpr int Slot_Count = 8;

inline bool Valid_Slot(int slot) {
    return slot >= 1 && slot <= Slot_Count;
}

// Whether a device named by --port or --com is there now: on Windows a COM
// port by name ("COM12", "\\.\COM12"), elsewhere any path that exists.
bool Device_Present(const std::string& path);

#ifndef _WIN32
// The device a path leads to, whatever its spelling ("//dev/pts/3") or the
// symlinks on the way: the name its lock file is made from.
std::string Resolved_Path(const std::string& path);
#endif

} // namespace orvane::serial_paths
