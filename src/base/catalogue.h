#pragma once
// The device catalogue: everything the program knows about each chip type. The
// board itself only knows a family select code.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace orvane {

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

// Every chip the program knows; the offered ones in the order of the device
// list.
inline constexpr std::array<Device_Record, 17> Device_Table = {{
    // name, offered, signature, top, page, flash, pins, io, timers, lock bit 3, select, id length,
    // rule
    {"AT89C1051", false, "1E11", 0x3FF, 0, "1 KB", 20, 15, 1, true, "010102000000", 4,
     Lock_Rule::Boxes},
    {"AT89C2051", false, "1E21", 0x7FF, 0, "2 KB", 20, 15, 2, true, "010102000000", 4,
     Lock_Rule::Boxes},
    {"AT89C4051", false, "1E41", 0xFFF, 0, "4 KB", 20, 15, 2, true, "010102000000", 4,
     Lock_Rule::Boxes},
    {"AT89S2051", true, "1E23FF", 0x7FF, 32, "2 KB", 20, 15, 2, false, "010104000000", 6,
     Lock_Rule::A},
    {"AT89S4051", true, "1E43FF", 0xFFF, 32, "4 KB", 20, 15, 2, false, "010104000000", 6,
     Lock_Rule::A},
    {"AT89LP2052", true, "1E25FF", 0x7FF, 32, "2 KB", 20, 15, 2, false, "010106000000", 6,
     Lock_Rule::A},
    {"AT89LP4052", true, "1E45FF", 0xFFF, 32, "4 KB", 20, 15, 2, false, "010106000000", 6,
     Lock_Rule::A},
    {"AT89C51", false, "1E51FF", 0xFFF, 0, "4 KB", 40, 32, 2, true, "010110000000", 6,
     Lock_Rule::Boxes},
    {"AT89C52", false, "1E52FF", 0x1FFF, 0, "8 KB", 40, 32, 3, true, "010110000000", 6,
     Lock_Rule::Boxes},
    {"AT89S51", true, "1E5106", 0xFFF, 0, "4 KB", 40, 32, 3, true, "010121000000", 6, Lock_Rule::B},
    {"AT89S52", true, "1E5206", 0x1FFF, 0, "8 KB", 40, 32, 3, true, "010121000000", 6,
     Lock_Rule::B},
    {"AT89S53", true, "1E53", 0x2FFF, 0, "12 KB", 40, 32, 3, true, "010123000000", 4, Lock_Rule::C},
    {"AT89S8252", true, "1E72", 0x1FFF, 0, "8 KB", 40, 32, 3, true, "010123000000", 4,
     Lock_Rule::C},
    {"AT89S8253", true, "1E73", 0x2FFF, 0, "12 KB", 40, 32, 3, true, "010124000000", 4,
     Lock_Rule::D},
    {"AT89C51RC", false, "1E5107", 0x7FFF, 0, "32 KB", 40, 32, 3, true, "010113000000", 6,
     Lock_Rule::B},
    {"AT89C55", false, "1E55FF", 0x4FFF, 0, "20 KB", 40, 32, 2, true, "010110000000", 6,
     Lock_Rule::Boxes},
    {"AT89C55WD", false, "1E5506", 0x4FFF, 0, "20 KB", 40, 32, 3, true, "010113000000", 6,
     Lock_Rule::B},
}};

namespace catalogue_detail {
constexpr std::size_t Offered_Count() {
    std::size_t count = 0;
    for (const auto& record : Device_Table)
        if (record.Offered) ++count;
    return count;
}
} // namespace catalogue_detail

// The chips the device list offers, in catalogue order; the settings file
// stores the chip as an index into this list.
inline constexpr auto Offered_Chips = [] {
    std::array<std::string_view, catalogue_detail::Offered_Count()> names{};
    std::size_t next = 0;
    for (const auto& record : Device_Table)
        if (record.Offered) names[next++] = record.Name;
    return names;
}();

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

} // namespace orvane
