#include "cli/cli_support.h"

#include "base/board_commands.h"

namespace orvane::cli {

std::string Link_Fault_Text(const Chip_Outcome& outcome) {
    if (outcome.Why != Fail_Reason::No_Answer && outcome.Why != Fail_Reason::Port_Lost) return {};
    // A transfer command is named by its code and the address it was at.
    std::string command = outcome.Command;
    const bool transfer = board::Is_Transfer(command);
    if (transfer) command = command.substr(0, 2);
    std::string where = command;
    if (transfer && outcome.Address >= 0) where += " at " + Hex_Address(outcome.Address);
    if (outcome.Why == Fail_Reason::No_Answer) return "the board did not answer " + where;
    return "the port closed during the operation (cable pulled or board gone)" +
           (where.empty() ? std::string() : ": no answer to " + where);
}

} // namespace orvane::cli
