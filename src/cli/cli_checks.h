#pragma once
// The checks of a command line once it is read: the command and its arguments,
// the options only some commands take, the ports. No files, no chips.

#include "cli/cli_options.h"
#include "cli/option_table.h"

#include <string>
#include <vector>

namespace orvane::cli {

// The first thing wrong with the command line; empty when nothing is. `given`
// holds the options it gave, in order.
std::string Check_Command_Line(const Options& o, const std::vector<const Option_Rule*>& given);

} // namespace orvane::cli
