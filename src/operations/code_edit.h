#pragma once
// A person's edit of one cell of the code buffer (the code buffer window).

#include "state/app_state.h"

#include <string_view>

namespace orvane {

// Sets the cell at `address` to `text` (at most its first two characters, as
// given) and makes the whole chip the code to program: Code_End becomes
// Device_Top. False, with nothing changed, for an address outside the buffer.
bool Edit_Code_Cell(App& app, int address, std::string_view text);

// Puts a whole image in the code buffer, to be programmed up to `code_end`
// (a production run's image, with its unit's serial number).
void Replace_Code(App& app, const Cell_Buffer& cells, int code_end);

} // namespace orvane
