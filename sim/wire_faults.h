#pragma once
// The faults the simulator puts on the wire on purpose, to show how a client
// copes with a bad cable or board. Commands are counted from 1 as they arrive;
// the faults never change what the board does with a command, only what comes
// back.
//
//   --silent           no command is answered
//   --drop K           the K-th command is not answered
//   --garble K         the K-th reply has its first character changed to '#'
//                      ('*' if it already was '#')
//   --split            every reply goes out in three pieces (its first 4
//                      characters, the rest, the carriage return; empty pieces
//                      left out) with --split-gap-us between them
//   --hangup-after K   once the K-th command has been served, wait
//                      --hangup-delay-ms (commands arriving meanwhile are not
//                      read, so a client can take the last reply and send its
//                      next command into the void), then close the terminal
//                      completely and exit, as a pulled cable

#include "sim_clock.h"
#include "sim_options.h"

#include <string>
#include <vector>

namespace orvane::sim {

class Wire_Faults {
  public:
    explicit Wire_Faults(const Options& options);

    // Whether the `count`-th command gets a reply.
    bool Answers(long count) const { return !Silent_ && count != Drop_; }
    // The `count`-th reply as it goes out.
    void Garble(long count, std::string& reply) const;
    // A reply with its carriage return, in the pieces it goes out in.
    std::vector<std::string> Pieces(const std::string& reply) const;
    // The pause before each piece but the first.
    Nanos Split_Gap() const { return Split_Gap_; }
    // Whether the cable is pulled once the `count`-th command has been served.
    bool Hangs_Up_After(long count) const { return Hangup_After_ > 0 && count >= Hangup_After_; }
    // How long the board waits before that.
    Nanos Hangup_Delay() const { return Hangup_Delay_; }

  private:
    bool Silent_;
    long Drop_;
    long Garble_;
    bool Split_;
    Nanos Split_Gap_;
    long Hangup_After_;
    Nanos Hangup_Delay_;
};

} // namespace orvane::sim
