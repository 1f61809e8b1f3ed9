#pragma once
// The exit codes of orvane-cli, documented in --help, and how the outcome of
// an operation becomes one.

#include "state/job.h"

namespace orvane::cli {

enum Exit_Code : int {
    Exit_Ok = 0,
    Exit_Chip_Failed = 1, // the operation failed on the chip
    Exit_Bad_Input = 2,   // bad usage, unknown chip, missing or corrupt HEX file
    Exit_No_Board = 3,    // no port, the port won't open, or no board answering
    // A running production stopped on its own records: the unit log, the
    // station database or the serial-number state could not be written (or
    // no longer agrees with the log), or the numbers ran out.
    Exit_Records_Failed = 4,
    Exit_Interrupted = 130,   // stopped by Ctrl-C
    Exit_Output_Closed = 141, // stopped because its output was closed (128 + SIGPIPE)
};

// An operation's outcome, by its verdict: a pass is 0; nothing done for want
// of a port, or a board that stopped answering (or a port that went), is
// board trouble; a job that asked for nothing is bad input; anything else is
// the chip operation's failure, a command the board refused or answered with
// a reply it does not give ("?" to "10") among them: the board is there, and
// the chip is not known to be right.
inline int Exit_For(const Chip_Outcome& outcome) {
    switch (Verdict_Of(outcome)) {
    case Verdict::Passed:
    case Verdict::Unverified: // written as asked; the result says nothing was read back
        return Exit_Ok;
    case Verdict::Did_Nothing:
        if (outcome.Result == Op_Result::No_Port) return Exit_No_Board;
        if (outcome.Why == Fail_Reason::No_Steps || outcome.Why == Fail_Reason::No_Lock_Bits ||
            outcome.Why == Fail_Reason::No_Image)
            return Exit_Bad_Input;
        return Exit_Chip_Failed;
    case Verdict::Stopped:
        return Exit_Chip_Failed;
    case Verdict::Failed:
        break;
    }
    if (outcome.Why == Fail_Reason::No_Answer || outcome.Why == Fail_Reason::Port_Lost)
        return Exit_No_Board;
    return Exit_Chip_Failed;
}

} // namespace orvane::cli
