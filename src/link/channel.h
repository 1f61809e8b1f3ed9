#pragma once
// The command channel: one command line out, one reply line back.

#include "core/app_state.h"
#include "link/serial_port.h"

#include <string>

namespace orvane {

// Sends a command (the caller adds the carriage return) and waits, pumping
// events, for a reply line or the time-out (the fourth tick). An empty text
// means no reply came. With no port open: the alert of kind 0 and an empty text.
std::string Send_Command(App& app, const std::string& Str_Cmd);

// The receive handler: the platform calls it for every serial event.
void On_Serial_Event(App& app, Serial_Event event);
// The tick handler: the platform calls it once a second.
void On_Tick(App& app);

} // namespace orvane
