#pragma once
// Why an exchange with the board, or the operation it belonged to, went
// without the board's answer.

#include <cstdint>
#include <string>

namespace orvane {

// Why the running (or last) operation went without the board's answer. An operation
// ends at the first such exchange.
enum class Link_Fault_Kind {
    None,
    No_Reply,  // the board did not answer within the time-out
    Port_Lost, // the port failed (the cable was pulled)
    // The board answered with a reply it does not give to that command: "?"
    // (it did not take the command) or a garbled line.
    Bad_Reply,
    // The port failed at the end command "04", once the operation's work was
    // done: its result stands. An operation that goes on to another chip
    // command makes it Port_Lost.
    Closed_At_End,
};
struct Link_Fault {
    Link_Fault_Kind Kind = Link_Fault_Kind::None;
    std::string Command;       // the command, without its carriage return ("28")
    std::int32_t Address = -1; // where the transfer was, -1 outside a transfer
    std::string Reply;         // a Bad_Reply: the reply as it came ("?")
};

} // namespace orvane
