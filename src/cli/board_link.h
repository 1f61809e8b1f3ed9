#pragma once
// What every board's run on the command line sets up the same way: the logic
// wired to its port and events, the chip list with the chip chosen, and the COM
// slot of a device path.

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

// What start-up does for the window: the chip list, with the chip at `index`
// chosen.
void Select_Chip(App& app, int index);

// Ticks the box of lock level 1, 2 or 3; 0 ticks none.
void Tick_Lock_Level(App& app, int level);

// The COM slot of a device path: the slot it is in, else the first free one;
// with every slot taken the named device wins over slot 8.
int Slot_For_Path(Qt_Serial_Port& port, const std::string& path);

} // namespace orvane::cli
