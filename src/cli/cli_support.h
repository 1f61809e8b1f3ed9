#pragma once
// Small plain helpers of the command line: how a link fault is said. The
// checksums of an image and their hex texts are base/image_sums.h.

#include "base/image_sums.h"
#include "cli/cli_options.h"
#include "state/job.h"

#include <string>

namespace orvane::cli {

// Why an operation went without the board's answer ("the board did not answer
// 28 at 0x0140"); empty when the board answered every command it was sent.
std::string Link_Fault_Text(const Chip_Outcome& outcome);

} // namespace orvane::cli
