#pragma once
// Small plain helpers of the command line. How a link fault is said is the
// logic's (Link_Fault_Text, operations/outcome_words.h); the checksums of an image and
// their hex texts are base/image_sums.h.

#include "base/image_sums.h"
#include "cli/cli_options.h"
#include "operations/outcome_words.h"
#include "state/job.h"

#include <string>
