#pragma once
// The serial-number state beside a unit log, checked against the log it goes
// on from before any port opens: a number the log holds in a chip is never
// handed out again, whatever the state says. A state that disagrees with its
// log (edited, lost, or holding numbers its field can't) is refused with both
// facts, or rebuilt from the log when the person asks for it.

#include "production/serial_numbers.h"
#include "production/unit_log.h"

#include <optional>
#include <string>

namespace orvane::production {

// Where the state disagrees with the log, in both their words ("units.csv.serial
// says serial 100 is free, but units.csv lists 100 as PASS (unit 3)"); empty
// when it does not. The names are the files as a person reads them. A number
// `field` can't hold is never handed out, so it does not count.
std::string State_Against_Log(const Serial_State& state, const Serial_Field& field,
                              const Log_Check& log, const std::string& state_name,
                              const std::string& log_name);

// The state rebuilt from the log: the next new number above the highest any
// unit holds (and above what `old` left marked); free only numbers of `old`
// that no unit holds; the numbers `old` had in units kept, to be retired.
// `old` is what could be read of the state, or none.
Serial_State Rebuild_State(const Serial_Field& field, const Log_Check& log,
                           const Serial_State* old);

struct Serial_Opening {
    std::optional<Serial_State> State; // what the run goes on with; none when refused
    std::string Error;                 // why it was refused
    // Refused for a disagreement with the log (or a state lost or damaged)
    // that a rebuild mends: not for a state of another field.
    bool Repairable = false;
    // The rebuild that was done, as a notice of the run; empty for none.
    std::string Repaired;
};

// The state at `state_path` for `field`, checked against the log at
// `log_path` (as Check_Log found it). A state that disagrees is refused with
// `advice` (how the person asks for the rebuild), or, with `repair`, rebuilt
// and written in its place whole.
Serial_Opening Open_Serial_State(const std::string& state_path, const std::string& log_path,
                                 const Serial_Field& field, const Log_Check& log, bool repair,
                                 const std::string& advice);

} // namespace orvane::production
