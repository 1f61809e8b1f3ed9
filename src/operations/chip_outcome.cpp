/*
 * Turns the state an operation leaves behind into one Chip_Outcome: how it ended, why, and where
 * on the chip. Outcome_Of gathers what the mode produced, then asks Link_Outcome for a fault on
 * the line, and only when that names none does it look for a stop, a wrong chip or a refused
 * command. It has to run before the next operation overwrites the shared App_State fields it
 * reads.
 */
#include "operations/chip_outcome.h"

#include "base/board_commands.h"

namespace orvane {

Chip_Outcome Outcome_Of(App& app, Op_Result result, Mode mode) {
    const auto& s = app.State;
    Chip_Outcome outcome;
    outcome.Result = result;
    outcome.Signature = s.Signature_Read;
    // Differences are copied only for the mode that produces them, so an outcome never carries
    // results left in the state by another mode.
    if (mode == Mode::Verify) outcome.Difference = s.Verify_Fail;
    if (mode == Mode::Compare) outcome.Compared = s.Compared;
    if (mode == Mode::Read) outcome.Lock = s.Lock_Read;
    if (result == Op_Result::Ok) return outcome;
    if (const Chip_Outcome link = Link_Outcome(app, result); link.Why != Fail_Reason::None) {
        outcome.Why = link.Why;
        outcome.Command = link.Command;
        outcome.Address = link.Address;
        outcome.Reply = link.Reply;
        return outcome;
    }
    if (result == Op_Result::No_Port) {
        outcome.Why = Fail_Reason::Nothing_To_Do;
        return outcome;
    }
    // A stop outranks a wrong signature; what remains is put down to the chip's answer, and only
    // then is Failed_Reply passed on.
    outcome.Why = s.Stop_Requested ? Fail_Reason::Stopped
                  : s.Wrong_Chip   ? Fail_Reason::Wrong_Signature
                                   : Fail_Reason::Chip_Answered;
    if (outcome.Why == Fail_Reason::Chip_Answered) outcome.Reply = s.Failed_Reply;
    // A walk over the chip ended at the group it was at (a verify, at the
    // first byte that differs).
    if (mode == Mode::Verify && s.Verify_Fail.Address >= 0)
        outcome.Address = s.Verify_Fail.Address;
    else if (mode == Mode::Compare && !s.Compared.Equal())
        outcome.Address = s.Compared.Bytes.front().Address;
    else if (mode == Mode::Verify || mode == Mode::Blank || mode == Mode::Program ||
             mode == Mode::Read || mode == Mode::Compare)
        outcome.Address = s.Address;
    return outcome;
}

Chip_Outcome Refusal(Fail_Reason why) {
    Chip_Outcome outcome;
    outcome.Result = Op_Result::Failed;
    outcome.Why = why;
    return outcome;
}

Chip_Outcome Link_Outcome(const App& app, Op_Result result) {
    Chip_Outcome outcome;
    outcome.Result = result;
    const Link_Fault& fault = app.State.Last_Fault;
    // Last_Fault is ignored on success, so an operation that worked never reports a fault.
    if (result == Op_Result::Ok) return outcome;
    switch (fault.Kind) {
    case Link_Fault_Kind::None:
    case Link_Fault_Kind::Closed_At_End: // the operation's own result stands
        return outcome;
    case Link_Fault_Kind::No_Reply:
        outcome.Why = Fail_Reason::No_Answer;
        break;
    case Link_Fault_Kind::Port_Lost:
        outcome.Why = Fail_Reason::Port_Lost;
        break;
    case Link_Fault_Kind::Bad_Reply:
        outcome.Why = Fail_Reason::Bad_Reply;
        outcome.Reply = fault.Reply;
        break;
    }
    outcome.Command = fault.Command;
    // An address only means something inside a walk over the chip.
    const std::string_view command = fault.Command;
    // Only transfers and the set-address command, known by its first two characters, carry an
    // address.
    if (board::Is_Transfer(command) || command.substr(0, 2) == board::Set_Address)
        outcome.Address = fault.Address;
    return outcome;
}

} // namespace orvane
