#pragma once
// Choosing the COM port and checking for the programmer board.

#include "base/board_commands.h"
#include "state/app_state.h"

#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* Port_Settings = "38400,N,8,1";
// The board's answer to "90".
inline constexpr const char* Board_Identity = board::Board_Name.data();

// How long a port that was just opened is left to settle before what it holds
// is thrown away.
inline constexpr int Settle_Ms = 200;

bool Port_Exists(App& app, int n);
// Enables the COM items 1..n whose ports exist. The open port is closed first,
// unless `keep_open` (then its item stays enabled and ticked). Answers the
// slots found, in order, the kept one among them.
std::vector<int> Scan_Port(App& app, int n, bool keep_open = false);
// Opens COM-n; what the line holds once it has settled is thrown away. False,
// after its notice, when it did not open (App_State::Open_Failed says why).
bool Open_Port(App& app, const std::string& settings, int n);
// "COM-2 (/dev/ttyUSB1)": a COM slot and its device, as people are shown them.
std::string Com_Name(App& app, int n);
// What a port that did not open is, for "COM-2 (/dev/ttyUSB1) is ...": "in
// use by another program (PID 1234, orvane-cli)", "not a serial device";
// empty for a failure the system's reason says.
std::string Port_Failure_Words(const Port_Failure& failure);
void Active_Com_Menu(App& app, int Enable_Com);
// The user (or the settings file) chose COM item n.
void Choose_Com_Item(App& app, int n);
// Asks the board who it is; true when it answered the identity.
bool Check_Programmer(App& app);
// Closes the port, if one is open, and forgets it: no COM item is connected.
void Close_Port(App& app);
// The "Scan Port" menu item: a port whose board answered stays connected.
// The status bar says what the scan found: how many ports, and which keeps
// its board or that none is connected ("2 ports found (COM-1, COM-3); COM-1
// keeps its board.").
void Scan_Port_Menu(App& app);
// "Check firmware version": the firmware text, or empty when there is none to
// show (a garbled reply is said to be unreadable).
std::string Check_Firmware(App& app);
// Whether a reply reads as a firmware name: one short line of printable
// characters that starts with a letter or digit.
bool Is_Firmware_Text(const std::string& text);

// The value of a --com option, "N=PATH" with N from 1 to 8, as both front ends
// take it; PATH may name a USB adapter ("usb:SERIAL", see usb_select.h). False,
// with the message to show, when it is not that.
bool Parse_Com_Option(const std::string& text, int& slot, std::string& path, std::string& error);

} // namespace orvane
