#pragma once
// The exit codes of orvane-cli, documented in --help, and how the result of an
// operation becomes one.

#include "operations/chip.h"

namespace orvane::cli {

enum Exit_Code : int {
    Exit_Ok = 0,
    Exit_Chip_Failed = 1,  // the operation failed on the chip
    Exit_Bad_Input = 2,    // bad usage, unknown chip, missing or corrupt HEX file
    Exit_No_Board = 3,     // no port, the port won't open, or no board answering
    Exit_Interrupted = 130 // stopped by Ctrl-C
};

// An operation's result: success; nothing done for want of a port or board;
// anything else is the chip's failure.
inline int Exit_For(Op_Result result) {
    switch (result) {
    case Op_Result::Ok:
        return Exit_Ok;
    case Op_Result::No_Port:
        return Exit_No_Board;
    case Op_Result::Failed:
        return Exit_Chip_Failed;
    }
    return Exit_Chip_Failed;
}

} // namespace orvane::cli
