#pragma once
// USB serial adapters named by what they are rather than by the device node
// the system happened to give them: "usb:SERIAL", "usb:VID:PID" or
// "usb:VID:PID:SERIAL", as --port and --com take them.

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A USB serial adapter as the system describes it.
struct Usb_Adapter {
    std::string Device;       // its device node: /dev/ttyUSB0
    std::string Vendor_Id;    // four hex digits, as the adapter gives them: "0403"
    std::string Product_Id;   // "6001"
    std::string Serial;       // empty when the adapter has none
    std::string Manufacturer; // "FTDI"
    std::string Product;      // "FT232R USB UART"
};

// "FTDI FT232R USB UART, serial A50285BI (0403:6001)": the adapter for people.
std::string Adapter_Text(const Usb_Adapter& adapter);

// What a "usb:" name asks for; an empty field asks nothing.
struct Usb_Name {
    std::string Vendor_Id, Product_Id, Serial;
};

// Whether the text names an adapter ("usb:..."), well formed or not.
bool Is_Usb_Name(std::string_view text);
// "usb:A50285BI", "usb:0403:6001", "usb:0403:6001:A50285BI" (a serial may hold
// colons in the last form). False, with the message to show, for anything
// else that starts with "usb:".
bool Parse_Usb_Name(std::string_view text, Usb_Name& name, std::string& error);
// Vendor and product ids are hex, letter case aside; a serial is compared as
// it is.
bool Matches(const Usb_Name& name, const Usb_Adapter& adapter);

// The one adapter of `adapters` that `text` names. False, with why, when the
// name is not well formed, names none of them or names several.
bool Pick_Adapter(std::string_view text, const std::vector<Usb_Adapter>& adapters,
                  Usb_Adapter& found, std::string& error);

} // namespace orvane
