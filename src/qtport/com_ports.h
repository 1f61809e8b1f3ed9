#pragma once
// Windows' COM ports by name: COM slot n is the port COMn, and a port named
// "COM12" opens as "\\.\COM12" (the plain name reaches only COM1..COM9).

#include "operations/usb_select.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane::com_ports {

// "COM3" for slot 3.
std::string Slot_Port(int slot);
// The name CreateFile opens: "COM7" -> "\\.\COM7"; a name that has the
// prefix already is kept.
std::string Device_Path(const std::string& name);
// "COM7" for "\\.\COM7", "com7" or "COM7"; the text as it is for anything
// that is no COM port's name.
std::string Port_Name(const std::string& name);
// The n of "COMn", or 0.
int Port_Number(const std::string& name);

#ifdef _WIN32
// Whether Windows has the port now.
bool Exists(const std::string& name);
// Every COM port Windows has, in number order.
std::vector<std::string> Available();
// The USB serial adapters among them, as Windows describes them (Device is
// "COM7").
std::vector<Usb_Adapter> Usb_Adapters();
#endif

} // namespace orvane::com_ports
