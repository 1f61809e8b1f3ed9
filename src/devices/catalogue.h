#pragma once
// The device catalogue: everything the program knows about each chip type. The
// board itself only knows a family select code.

#include <optional>
#include <span>
#include <string_view>

namespace orvane {

struct App;

enum class Lock_Rule { Boxes, A, B, C, D };

struct Device_Record {
    std::string_view Name;
    bool Offered;
    std::string_view Signature; // 4 or 6 upper-case hex characters
    int Top;                    // highest code address
    int Page;                   // write page size, 0 or 32
    std::string_view Flash;     // "Flash Memory" label
    int Pins, Io, Timers;
    bool Lock_Bit3;
    std::string_view Select; // 12-character family select command
    int Id_Length;
    Lock_Rule Rule;
};

std::span<const Device_Record> Catalogue();
// Exact, case-sensitive lookup; nullptr when no entry has that name.
const Device_Record* Find_Device(std::string_view name);

struct Lock_Values {
    int Bit1 = 0, Bit2 = 0, Bit3 = 0;
    bool operator==(const Lock_Values&) const = default;
};
// Turns the lock byte read from the chip (-1 when the reply was too short: all
// bits set) into the three lock-bit values. Rule Boxes answers `boxes`.
Lock_Values Decode_Lock_Byte(Lock_Rule rule, int lock_byte, Lock_Values boxes);

std::string_view Pin_Text(int pins);
std::string_view Io_Text(int io, int timers);

// Applies the chip selected in the device list: Device_ID, Device_Top,
// Page_Size, the "Device Information" texts and the Lock Bit3 box.
void Apply_Selected_Chip(App& app);

} // namespace orvane
