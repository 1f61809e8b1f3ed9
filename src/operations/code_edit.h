#pragma once
// A person's edit of one cell of the code buffer (the code buffer window).

#include "state/app_state.h"

#include <string_view>

namespace orvane {

// Sets the cell at `address` to `text` (at most its first two characters, as
// given) and makes the whole chip the code to program: Code_End becomes
// Device_Top. False, with nothing changed, for an address outside the buffer.
bool Edit_Code_Cell(App& app, int address, std::string_view text);

} // namespace orvane
