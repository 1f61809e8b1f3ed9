#pragma once
// What every board's run on the command line sets up the same way: the logic
// wired to its port and events, the chip chosen, and the COM slot of a device
// path.

#include "base/catalogue.h"
#include "operations/channel.h"

#include <string>
#include <utility>
#include <vector>

namespace orvane {
class Qt_Event_Platform;
class Qt_Serial_Port;
} // namespace orvane

namespace orvane::cli {

// Replies and ticks go to the logic; each --com N=PATH maps its slot.
void Connect_Board(App& app, Qt_Serial_Port& port, Qt_Event_Platform& platform,
                   const std::vector<std::pair<int, std::string>>& com_maps);

// The offered chip at `index` applied to the state (its top address, page and
// signature); answers it.
const Device_Record* Select_Chip(App& app, int index);

// The COM slot of a device path: the slot it is in, else the first free one;
// with every slot taken the named device wins over slot 8.
int Slot_For_Path(Qt_Serial_Port& port, const std::string& path);

} // namespace orvane::cli
