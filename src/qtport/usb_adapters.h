#pragma once
// The USB serial adapters plugged in, as Linux's sysfs describes them: each tty
// in /sys/class/tty whose device hangs below a USB device (one with idVendor
// and idProduct), with that device's serial number, manufacturer and product.
// The device node is found by the tty's device number ("dev": "188:0"):
// /dev/NAME, else the node in /dev or /dev/pts that has the number.
//
// The tests put a sysfs tree of their own in place of /sys through
// ORVANE_SYSFS_ROOT, with tty entries that lead to simulated boards.

#include "operations/usb_select.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Where sysfs is read: $ORVANE_SYSFS_ROOT, else /sys.
std::string Sysfs_Root();

// Every USB serial adapter there now, by device node; none on other systems.
std::vector<Usb_Adapter> Usb_Serial_Adapters();

// The adapter behind a device path (any spelling or link to its node); none
// for a device that is no USB adapter.
std::optional<Usb_Adapter> Usb_Adapter_Of(const std::string& device);

// The device node of the adapter a "usb:" name picks out; empty, with why,
// when the name is not well formed or picks out none or several.
std::string Usb_Device(const std::string& name, std::string& error);

} // namespace orvane
