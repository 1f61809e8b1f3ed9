#pragma once
// The time characters take on the wire. With --baud N every character takes 10
// bits' time in both directions, on the wire's own clock: character i is complete
// one character time after the one before it, so a late wake-up of this process
// writes every character that is due by then instead of delaying the rest.
// Without --baud characters take no time.
//
// The board has its reply as soon as the command's carriage return is in (plus
// whatever delay the command itself adds); the reply starts on the wire when the
// board has it and the wire is free. With --reply-latency-ms N the reply is held
// until N ms after its last character was on the wire and then handed over at
// once, as a USB adapter's latency timer does (16 ms as such adapters come, 1 ms
// in low-latency mode).

#include "pseudo_terminal.h"
#include "sim_clock.h"

#include <string>

namespace orvane::sim {

class Wire_Timing {
  public:
    Wire_Timing(long baud, long reply_latency_ms);

    // A character that arrived in a read at `arrived` takes its time on the wire.
    void Character_In(Nanos arrived);
    // Waits until the characters taken in are complete on the wire.
    void Wait_Input_Done();
    // The board has the reply to the command just taken in.
    void Reply_Ready();
    // The board takes `extra` longer for this reply; waits for it.
    void Delay_Reply(Nanos extra);
    // The board has the next piece `gap` from now; waits for it.
    void Pause(Nanos gap);
    // Puts `text` on the wire, character by character in time.
    void Send(Pseudo_Terminal& terminal, const std::string& text);

  private:
    Nanos Char_Ns_ = 0; // one character's time, 0 without pacing
    Nanos Latency_ = 0;
    Nanos In_Clock_ = 0;  // when the last character taken in is complete
    Nanos Out_Clock_ = 0; // when the last character sent is complete
    Nanos Ready_ = 0;     // when the board has the reply to the current command
};

} // namespace orvane::sim
