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
#ifdef _WIN32
    platform.Watch_Port(&port);
#endif
}

int Slot_For_Path(Qt_Serial_Port& port, const std::string& path) {
    return port.Place_Named_Device(path);
}

} // namespace orvane
