#pragma once
// The operations a person or a script starts: one mode, the automatic run and
// the lock read-back. Each takes its job whole and answers an outcome.

#include "operations/chip_commands.h"
#include "state/app_state.h"
#include "state/job.h"

namespace orvane {

// One mode as an operation of its own (refused while another runs).
Chip_Outcome Run_Operation(App& app, Mode mode, const Chip_Job& job);
// AUTO PROGRAM: the job's steps in order, stopping at the first that does not
// succeed. Answers the last step's outcome.
Chip_Outcome Run_Automatic(App& app, const Chip_Job& job);
// READ LOCK: the chip's lock bits, into the outcome and the three boxes.
Chip_Outcome Run_Read_Lock(App& app, const Chip_Job& job);
// READ CHECKSUM: READ, then the sums of what the chip holds (from 0 to the
// job's top) in the activity panel.
Chip_Outcome Run_Read_Checksum(App& app, const Chip_Job& job);

// An outcome of `result` that names the link fault of the last exchange with
// the board, if any (for procedures that are no chip operation, such as the
// firmware query). A port the board closed at the end command names none: the
// operation's own result stands.
Chip_Outcome Link_Outcome(const App& app, Op_Result result);

// The job the window's form describes: the chip selected in the list, the
// ticked Auto Function steps and lock bits (Lock Bit3 only on a chip that has
// it), the file name and the auto reload. A job for no chip without a form.
Chip_Job Form_Job(App& app);

} // namespace orvane
