/*
 * Answers questions about the constant chip table: lookup by name, decoding of a lock byte by a
 * record's rule, and descriptive texts. It keeps no state, and the pointers and views it returns
 * refer to static data, valid for the whole run.
 */
#include "base/catalogue.h"

namespace orvane {

namespace {

int Bit(int byte, int n) {
    return (byte >> n) & 1;
}

} // namespace

std::span<const Device_Record> Catalogue() {
    return Device_Table;
}

const Device_Record* Find_Device(std::string_view name) {
    for (const auto& record : Device_Table)
        if (record.Name == name) return &record;
    return nullptr;
}

Lock_Values Decode_Lock_Byte(Lock_Rule rule, int lock_byte, Lock_Values boxes) {
    // With 0xFF the inverting rules A, C and D give 0 for each bit they read, while B gives 1.
    const int b = lock_byte < 0 ? 0xFF : lock_byte;
    switch (rule) {
    case Lock_Rule::Boxes:
        return boxes;
    case Lock_Rule::A:
        return {1 - Bit(b, 0), 1 - Bit(b, 1), 0};
    case Lock_Rule::B:
        return {Bit(b, 2), Bit(b, 3), Bit(b, 4)};
    // Takes the bits in the opposite order to D: 0xFB, with bit 2 clear, gives {1, 0, 0} here and
    // {0, 0, 1} under D.
    case Lock_Rule::C:
        return {1 - Bit(b, 2), 1 - Bit(b, 1), 1 - Bit(b, 0)};
    case Lock_Rule::D:
        return {1 - Bit(b, 0), 1 - Bit(b, 1), 1 - Bit(b, 2)};
    }
    return boxes;
}

std::string_view Pin_Text(int pins) {
    return pins == 20 ? "Atmel Manufacture , 20 Pin MCS-51 Microcontroller."
                      : "Atmel Manufacture , 40 Pin MCS-51 Microcontroller.";
}

std::string_view Io_Text(int io, int timers) {
    if (io == 15)
        return timers == 1 ? "There are 15 I/O pin and 1 timer."
                           : "There are 15 I/O pin and 2 timer.";
    return timers == 2 ? "There are 32 I/O pin and 2 timer." : "There are 32 I/O pin and 3 timer.";
}

} // namespace orvane
