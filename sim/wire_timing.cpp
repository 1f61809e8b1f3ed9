/*
 * Paces characters with absolute clocks for input and output, joined by Ready_, the moment the
 * reply may start. For a command, Character_In() moves the input clock, Reply_Ready() takes the
 * start from it, and Send() continues from the later of Ready_ and the output clock.
 */
#include "wire_timing.h"

namespace orvane::sim {

Wire_Timing::Wire_Timing(long baud, long reply_latency_ms)
    : Latency_(static_cast<Nanos>(reply_latency_ms) * Nanos_Per_Ms) {
    // At 9600 baud this is 10,000,000,000 / 9600 = 1,041,666 ns a character.
    if (baud > 0) Char_Ns_ = 10LL * Nanos_Per_Second / baud;
}

void Wire_Timing::Character_In(Nanos arrived) {
    // Characters read in one burst queue up behind each other; after a quiet spell the count
    // restarts at the arrival.
    if (Char_Ns_ > 0) In_Clock_ = (In_Clock_ > arrived ? In_Clock_ : arrived) + Char_Ns_;
}

void Wire_Timing::Wait_Input_Done() {
    if (Char_Ns_ > 0) Sleep_Until(In_Clock_);
}

void Wire_Timing::Reply_Ready() {
    Ready_ = Char_Ns_ > 0 ? In_Clock_ : Now();
}

void Wire_Timing::Delay_Reply(Nanos extra) {
    Ready_ += extra;
    Sleep_Until(Ready_);
}

void Wire_Timing::Pause(Nanos gap) {
    Ready_ = Now() + gap;
    Sleep_Until(Ready_);
}

void Wire_Timing::Send(Pseudo_Terminal& terminal, const std::string& text) {
    const Nanos start = Out_Clock_ > Ready_ ? Out_Clock_ : Ready_;
    const auto size = static_cast<Nanos>(text.size());
    Out_Clock_ = start + Char_Ns_ * size;
    if (Latency_ > 0) {
        // The adapter passes the characters on when its latency timer runs out
        // after the last of them.
        Sleep_Until(Out_Clock_ + Latency_);
        terminal.Write_All(text.data(), text.size());
        return;
    }
    if (Char_Ns_ == 0) {
        terminal.Write_All(text.data(), text.size());
        return;
    }
    Nanos sent = 0;
    while (sent < size && !Stop_Requested()) {
        Sleep_Until(start + Char_Ns_ * (sent + 1));
        const Nanos now = Now();
        Nanos due = sent + 1;
        // Waking 3.5 character times after the start with nothing sent yet makes due 3, and three
        // characters go out together.
        while (due < size && start + Char_Ns_ * (due + 1) <= now)
            ++due;
        terminal.Write_All(text.data() + sent, static_cast<std::size_t>(due - sent));
        sent = due;
    }
}

} // namespace orvane::sim
