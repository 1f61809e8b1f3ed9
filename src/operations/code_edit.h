#pragma once
// The code buffer's bookkeeping: a person's edit of one cell (the code buffer
// window), a whole image put in, and what the last verify and compare found.

#include "state/app_state.h"

#include <string_view>

namespace orvane {

// Sets the cell at `address` to `text` (at most its first two characters, as
// given) and makes the whole chip the code to program: Code_End becomes
// Device_Top. False, with nothing changed, for an address outside the buffer.
// An edit that changes the byte forgets what the last verify and compare
// found.
bool Edit_Code_Cell(App& app, int address, std::string_view text);

// Puts a whole image in the code buffer, to be programmed up to `code_end`
// (a production run's image, with its unit's serial number).
void Replace_Code(App& app, const Cell_Buffer& cells, int code_end);

// What the last verify and compare found (the bytes the code buffer window
// marks) is true of the code buffer and the chip they were made from, and of
// nothing else: it is forgotten as soon as either changes (an image loaded or
// read into the buffer, an edit of it, an erase, a write or a lock of the
// chip, another port opened), and the front end told.
void Forget_Chip_Findings(App& app);

} // namespace orvane
