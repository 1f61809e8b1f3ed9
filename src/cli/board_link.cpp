#include "cli/board_link.h"

#include "operations/chip_select.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "session/session.h"
#include "state/lock_rules.h"

namespace orvane::cli {

void Connect_Board(App& app, Qt_Serial_Port& port, Qt_Event_Platform& platform,
                   const std::vector<std::pair<int, std::string>>& com_maps) {
    port.Attach(Receive_Handler(app));
    platform.Attach(Tick_Handler(app));
    for (const auto& [slot, path] : com_maps)
        port.Map_Slot(slot, path);
}

void Select_Chip(App& app, int index) {
    Fill_Device_List(app);
    Set_Device_Index(app, index);
}

void Tick_Lock_Level(App& app, int level) {
    static constexpr Box boxes[] = {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3};
    if (level >= 1 && level <= 3) Set_Box(app, boxes[level - 1], 1);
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
