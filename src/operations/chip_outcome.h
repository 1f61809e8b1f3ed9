#pragma once
// How a chip operation ended: its outcome from the state it left.

#include "operations/chip.h"

namespace orvane {

// Why an operation that ran in `mode` ended as it did, and where: the link's
// fault first, then a stop, a wrong chip or what the chip answered.
Chip_Outcome Outcome_Of(App& app, Op_Result result, Mode mode);

// An outcome for a job refused before anything was sent.
Chip_Outcome Refusal(Fail_Reason why);

} // namespace orvane
