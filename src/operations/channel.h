#pragma once
// The command channel: one command line out, one reply line back.

#include "base/serial_port.h"
#include "state/app_state.h"

#include <functional>
#include <string>

namespace orvane {

// Sends a command (the caller adds the carriage return) and waits, pumping
// events, for a reply line, the time-out (the fourth tick) or the port's
// failure. An empty text means no reply came. A reply the board does not give
// to that command (board::Allowed_Reply: "?", a garbled line) is handed back
// as it came, and is a fault too. The first fault of an operation is kept in
// App_State::Last_Fault, and the operation sends nothing more. With no port
// open: the alert of kind 0 and an empty text. While another command waits
// for its reply: an empty text, nothing sent. The text is the application's
// (App_State::Reply): it holds until the next command, so a caller that keeps
// it longer keeps a copy.
const std::string& Send_Command(App& app, const std::string& Str_Cmd);
// The end command "04" that closes every chip operation. After an unanswered
// command it is written without waiting for the answer, so an operation never
// waits out more than one time-out; after a reply the board does not give, its
// answer is waited for as usual. A port that fails at this command is kept as
// Closed_At_End: the operation's work was done before it. An end command the
// board refuses, answers otherwise or leaves unanswered (after an operation
// whose link held) is kept as App_State::End_Fault, not as a fault of the
// link: the operation's result stands, and says so.
void Send_End_Command(App& app);

// The receive handler: the platform calls it for every serial event.
void On_Serial_Event(App& app, Serial_Event event);
// The tick handler: the platform calls it once a second.
void On_Tick(App& app);
// The two handlers as a platform takes them (a serial port's event handler
// and an event loop's tick handler), bound to the app.
std::function<void(Serial_Event)> Receive_Handler(App& app);
std::function<void()> Tick_Handler(App& app);
// The port failed under the program: it is closed and the program says so.
void Port_Failed(App& app);

} // namespace orvane
