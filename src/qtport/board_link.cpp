#include "qtport/board_link.h"

#include "qtport/qt_serial_port.h"

namespace orvane {

void Connect_Board(App& app, Qt_Serial_Port& port, Board& board,
                   const std::vector<std::pair<int, std::string>>& com_maps) {
    app.Link = &board;
    for (const auto& [slot, path] : com_maps)
        port.Map_Slot(slot, path);
}

int Slot_For_Path(Qt_Serial_Port& port, const std::string& path) {
    return port.Place_Named_Device(path);
}

} // namespace orvane
