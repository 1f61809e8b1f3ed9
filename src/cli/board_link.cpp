#include "cli/board_link.h"

#include "operations/chip_select.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"

namespace orvane::cli {

void Connect_Board(App& app, Qt_Serial_Port& port, Qt_Event_Platform& platform,
                   const std::vector<std::pair<int, std::string>>& com_maps) {
    port.Attach(Receive_Handler(app));
    platform.Attach(Tick_Handler(app));
    for (const auto& [slot, path] : com_maps)
        port.Map_Slot(slot, path);
}

const Device_Record* Select_Chip(App& app, int index) {
    const Device_Record* chip = nullptr;
    if (index >= 0 && index < static_cast<int>(Offered_Chips.size()))
        chip = Find_Device(Offered_Chips[static_cast<std::size_t>(index)]);
    Apply_Chip(app, chip);
    return chip;
}

int Slot_For_Path(Qt_Serial_Port& port, const std::string& path) {
    port.Detect_Devices();
    int slot = port.Slot_Of(path);
    if (slot != 0) return slot;
    slot = port.First_Free_Slot();
    if (slot == 0) slot = 8;
    port.Map_Slot(slot, path);
    return slot;
}

} // namespace orvane::cli
