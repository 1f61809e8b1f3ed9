/*
 * Turns the fault options into answers about single replies, keeping no count of its own: the
 * caller passes the command's number.
 */
#include "wire_faults.h"

#include "base/board_commands.h"

namespace orvane::sim {

Wire_Faults::Wire_Faults(const Options& options)
    : Silent_(options.Silent), Drop_(options.Drop), Garble_(options.Garble), Split_(options.Split),
      Split_Gap_(static_cast<Nanos>(options.Split_Gap_Us) * Nanos_Per_Us),
      Hangup_After_(options.Hangup_After),
      Hangup_Delay_(static_cast<Nanos>(options.Hangup_Delay_Ms) * Nanos_Per_Ms) {}

void Wire_Faults::Garble(long count, std::string& reply) const {
    // Counts start at 1, so a Garble_ of 0 matches none.
    if (count == Garble_ && !reply.empty()) reply[0] = reply[0] == '#' ? '*' : '#';
}

std::vector<std::string> Wire_Faults::Pieces(const std::string& reply) const {
    if (!Split_) return {reply + board::End_Of_Line};
    const std::size_t head = reply.size() < 4 ? reply.size() : 4;
    std::vector<std::string> pieces;
    for (std::string piece :
         {reply.substr(0, head), reply.substr(head), std::string(1, board::End_Of_Line)}) {
        // "Ok" has nothing past its head, so it goes out as two pieces: "Ok" and the carriage
        // return.
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace orvane::sim
