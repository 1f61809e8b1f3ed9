#include "qtport/board_link.h"

#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"

namespace orvane {

void Connect_Board(App& app, Qt_Serial_Port& port, Qt_Event_Platform& platform,
                   const std::vector<std::pair<int, std::string>>& com_maps) {
    port.Attach(Receive_Handler(app));
    platform.Attach(Tick_Handler(app));
    for (const auto& [slot, path] : com_maps)
        port.Map_Slot(slot, path);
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

} // namespace orvane
