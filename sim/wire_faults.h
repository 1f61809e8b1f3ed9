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
//   --bounce P[:SEED]  each signature read ("23") bounces with P per cent
//                      chance, drawn from a generator seeded with SEED
//                      (default 1), as a chip with a bad contact: it reads
//                      FFFFFF (kind f, the default), gets no reply (n), or
//                      has one character turned into another hex digit (g)
//   --bounce-kinds K   the kinds a bounce is drawn from, evenly ("fng")
//   --hangup-after K   once the K-th command has been served, wait
//                      --hangup-delay-ms (commands arriving meanwhile are not
//                      read, so a client can take the last reply and send its
//                      next command into the void), then close the terminal
//                      completely and exit, as a pulled cable

#include "sim_clock.h"
#include "sim_options.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

// The bounce of the signature reads, as --bounce gives it.
struct Bounce_Rule {
    long Percent = 0;        // 0 to 100; 0: none
    unsigned long Seed = 1;  // of the draws
    std::string Kinds = "f"; // of 'f', 'n', 'g', each once
};
// "20" (one read in five), "20:7" (seeded 7) into `rule`'s Percent and Seed;
// false for anything else.
bool Parse_Bounce(std::string_view text, Bounce_Rule& rule);
// "f", "fn", "gnf": each kind at most once; false for anything else.
bool Parse_Bounce_Kinds(std::string_view text, Bounce_Rule& rule);

// What a signature read does.
enum class Bounce { None, Reads_Empty, No_Reply, Garbled };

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
    // Draws what the next signature read does; when it is garbled,
    // `reply` has one character turned into another hex digit.
    Bounce Bounce_Signature(std::string& reply);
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
    Bounce_Rule Bounce_;
    std::mt19937 Draws_;
};

} // namespace orvane::sim
