#pragma once
// What every board's run sets up the same way, in either front end: the logic
// wired to its Qt port and events, and the COM slot of a device path.

#include "operations/channel.h"

#include <string>
#include <utility>
#include <vector>

namespace orvane {

class Qt_Serial_Port;

// The logic speaks to its board through `board`, waiting on the port
// itself: nothing runs an event loop for it. Each --com N=PATH maps its slot.
void Connect_Board(App& app, Qt_Serial_Port& port, Board& board,
                   const std::vector<std::pair<int, std::string>>& com_maps);

// The COM slot of a device path: the slot it is mapped to or remembered in,
// else the first free one, found without a scan of the system's ports; with
// every slot taken the named device wins over slot 8.
int Slot_For_Path(Qt_Serial_Port& port, const std::string& path);

} // namespace orvane
