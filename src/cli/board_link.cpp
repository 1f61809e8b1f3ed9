/*
 * Looks up the offered chip at an index and applies it; an index out of range applies and answers
 * null.
 */
#include "cli/board_link.h"

#include "operations/chip_select.h"

namespace orvane::cli {

const Device_Record* Select_Chip(App& app, int index) {
    const Device_Record* chip = nullptr;
    if (index >= 0 && index < static_cast<int>(Offered_Chips.size()))
        chip = Find_Device(Offered_Chips[static_cast<std::size_t>(index)]);
    Apply_Chip(app, chip);
    return chip;
}

} // namespace orvane::cli
