#pragma once
// Who holds a serial device another program has open.

#include <string>

namespace orvane {

// "PID 1234, orvane-cli" as far as /proc shows it: the program that locked
// the device, else every other program that has it open ("; " between them).
// Empty when it shows none (a process of another user, no /proc, Windows).
std::string Device_Holder(const std::string& device);

} // namespace orvane
