#pragma once
// The chip a command-line run chooses, applied to its state.

#include "base/catalogue.h"
#include "operations/channel.h"

namespace orvane::cli {

// The offered chip at `index` applied to the state (its top address, page and
// signature); answers it.
const Device_Record* Select_Chip(App& app, int index);

} // namespace orvane::cli
