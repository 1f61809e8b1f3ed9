#pragma once
// Choosing the chip: the device list's selection sets what the program knows
// of the chip (its signature, top address, page size) and what the window
// shows of it.

#include "base/catalogue.h"
#include "state/app_state.h"

namespace orvane {

// Applies the chip selected in the device list: Device_ID, Device_Top,
// Page_Size, the "Device Information" texts and the Lock Bit3 box.
void Apply_Selected_Chip(App& app);

// Applies `chip` (none: nothing but the Lock Bit3 box) as Apply_Selected_Chip.
void Apply_Chip(App& app, const Device_Record* chip);

// Moves the device list's selection; when the index changes, applies the chip.
void Set_Device_Index(App& app, int index);

} // namespace orvane
