/*
 * Holds the chip table and puts a chosen entry to work. Apply_Selected_Chip finds the record by
 * the name the front end shows, copies its limits into App_State and sends its labels back to the
 * front end. Decode_Lock_Byte works apart from that state: its caller passes the rule in.
 */
#include "devices/catalogue.h"

#include "core/app_state.h"
#include "core/presenter.h"
#include "image/hex_text.h"

#include <array>
#include <string>

namespace orvane {

namespace {

using R = Lock_Rule;
// Entries are filled by position, so their order must follow Device_Record. Top is the size minus
// one: 0x7FF is 2047, for 2 KB. Id_Length equals the length of the signature beside it. The
// offered flags match Offered_Chips, which fills the device list, so a change to one needs the
// same change in the other.
constexpr std::array<Device_Record, 17> Devices = {{
    // name, offered, signature, top, page, flash, pins, io, timers, lock bit 3, select, id length, rule
    {"AT89C1051", false, "1E11", 0x3FF, 0, "1 KB", 20, 15, 1, true, "010102000000", 4, R::Boxes},
    {"AT89C2051", false, "1E21", 0x7FF, 0, "2 KB", 20, 15, 2, true, "010102000000", 4, R::Boxes},
    {"AT89C4051", false, "1E41", 0xFFF, 0, "4 KB", 20, 15, 2, true, "010102000000", 4, R::Boxes},
    {"AT89S2051", true, "1E23FF", 0x7FF, 32, "2 KB", 20, 15, 2, false, "010104000000", 6, R::A},
    {"AT89S4051", true, "1E43FF", 0xFFF, 32, "4 KB", 20, 15, 2, false, "010104000000", 6, R::A},
    {"AT89LP2052", true, "1E25FF", 0x7FF, 32, "2 KB", 20, 15, 2, false, "010106000000", 6, R::A},
    {"AT89LP4052", true, "1E45FF", 0xFFF, 32, "4 KB", 20, 15, 2, false, "010106000000", 6, R::A},
    {"AT89C51", false, "1E51FF", 0xFFF, 0, "4 KB", 40, 32, 2, true, "010110000000", 6, R::Boxes},
    {"AT89C52", false, "1E52FF", 0x1FFF, 0, "8 KB", 40, 32, 3, true, "010110000000", 6, R::Boxes},
    {"AT89S51", true, "1E5106", 0xFFF, 0, "4 KB", 40, 32, 3, true, "010121000000", 6, R::B},
    {"AT89S52", true, "1E5206", 0x1FFF, 0, "8 KB", 40, 32, 3, true, "010121000000", 6, R::B},
    {"AT89S53", true, "1E53", 0x2FFF, 0, "12 KB", 40, 32, 3, true, "010123000000", 4, R::C},
    {"AT89S8252", true, "1E72", 0x1FFF, 0, "8 KB", 40, 32, 3, true, "010123000000", 4, R::C},
    {"AT89S8253", true, "1E73", 0x2FFF, 0, "12 KB", 40, 32, 3, true, "010124000000", 4, R::D},
    {"AT89C51RC", false, "1E5107", 0x7FFF, 0, "32 KB", 40, 32, 3, true, "010113000000", 6, R::B},
    {"AT89C55", false, "1E55FF", 0x4FFF, 0, "20 KB", 40, 32, 2, true, "010110000000", 6, R::Boxes},
    {"AT89C55WD", false, "1E5506", 0x4FFF, 0, "20 KB", 40, 32, 3, true, "010113000000", 6, R::B},
}};

int Bit(int byte, int n) { return (byte >> n) & 1; }

} // namespace

std::span<const Device_Record> Catalogue() { return Devices; }

// The pointer refers to the constant table, so it stays valid for the whole run and the caller
// must not free it.
const Device_Record* Find_Device(std::string_view name) {
    for (const auto& record : Devices)
        if (record.Name == name) return &record;
    return nullptr;
}

Lock_Values Decode_Lock_Byte(Lock_Rule rule, int lock_byte, Lock_Values boxes) {
    // A missing byte counts as 0xFF, which rule B turns into {1, 1, 1} but the inverting rules A,
    // C and D into {0, 0, 0}.
    const int b = lock_byte < 0 ? 0xFF : lock_byte;
    switch (rule) {
    case Lock_Rule::Boxes: return boxes;
    // A cleared bit means 1 here: 0xFE gives {1, 0, 0}. The third value is fixed at 0, as the
    // chips with this rule have no lock bit 3.
    case Lock_Rule::A: return {1 - Bit(b, 0), 1 - Bit(b, 1), 0};
    // Not inverted, and starting at bit 2: 0x0C gives {1, 1, 0}.
    case Lock_Rule::B: return {Bit(b, 2), Bit(b, 3), Bit(b, 4)};
    // Inverted like A but with the bits in reverse order: 0xFB, with only bit 2 cleared, gives {1,
    // 0, 0}, where rule D gives {0, 0, 1}.
    case Lock_Rule::C: return {1 - Bit(b, 2), 1 - Bit(b, 1), 1 - Bit(b, 0)};
    case Lock_Rule::D: return {1 - Bit(b, 0), 1 - Bit(b, 1), 1 - Bit(b, 2)};
    }
    // Reached only by a value that is none of the enumerators.
    return boxes;
}

std::string_view Pin_Text(int pins) {
    return pins == 20 ? "Atmel Manufacture , 20 Pin MCS-51 Microcontroller."
                      : "Atmel Manufacture , 40 Pin MCS-51 Microcontroller.";
}

std::string_view Io_Text(int io, int timers) {
    // Any count other than 15 gets a 32-pin text, so a chip with another count needs a new case
    // here.
    if (io == 15) return timers == 1 ? "There are 15 I/O pin and 1 timer."
                                     : "There are 15 I/O pin and 2 timer.";
    return timers == 2 ? "There are 32 I/O pin and 2 timer." : "There are 32 I/O pin and 3 timer.";
}

void Apply_Selected_Chip(App& app) {
    // Enabled first, so that a chip without lock bit 3 doesn't leave the box disabled for the next
    // one.
    app.Ui.Enable_Lock_Bit3(true);
    const Device_Record* chip = Find_Device(app.Ui.Get_Device_Text());
    // An unknown name leaves the previous chip's state and texts in place.
    if (!chip) return;
    auto& s = app.State;
    s.Device_ID = std::string(chip->Signature);
    s.Device_Top = chip->Top;
    s.Page_Size = static_cast<std::int16_t>(chip->Page);
    Device_Info_Texts info;
    info.Type = "MCS-51";
    info.Flash = std::string(chip->Flash);
    info.Adapter = "Non";
    info.Buffer_Range = "0000H-" + Word_To_Hex(s.Device_Top) + "H";
    info.Note = std::string(Pin_Text(chip->Pins)) + std::string(Io_Text(chip->Io, chip->Timers));
    app.Ui.Show_Device_Info(info);
    if (!chip->Lock_Bit3) app.Ui.Enable_Lock_Bit3(false);
}

} // namespace orvane
