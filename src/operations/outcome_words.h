#pragma once
// How an operation ended, in the words every front end shows: the sentence
// under the window's bar, the command line's fault texts, the checksums a read
// gives.

#include "base/catalogue.h"
#include "state/app_state.h"
#include "state/job.h"

#include <string>

namespace orvane {

// The sums of the code buffer from 0 to the last job's top, as READ CHECKSUM
// shows them: "CRC-32 1A2B3C4D over 0000-07FF, sum 4E5F"; and in a sentence:
// "The whole chip read: CRC-32 1A2B3C4D over 0000-07FF, sum 4E5F."
std::string Checksum_Text(const App_State& s);
std::string Checksum_Words(const App_State& s);

// What a link fault did to an operation, in words ("the board did not answer
// 28 at 0x0120", "the board refused 10 ("?")", "the board answered "#k" to 28
// at 0x0120"); empty when the outcome names no link fault.
std::string Link_Fault_Text(const Chip_Outcome& outcome);
// The same as a sentence, as the status bar and the window show it: "The board
// did not answer 28 at 0x0120."
std::string Link_Fault_Sentence(const Chip_Outcome& outcome);
// An end command "04" the board did not confirm, in words: "the board refused
// the end of programming mode ("?" to 04)", "the board did not answer the end
// of programming mode (04)", "the board answered "#k" to the end of
// programming mode (04)"; empty when the outcome names none.
std::string End_Fault_Text(const Chip_Outcome& outcome);
// A reply as a sentence can show it: control characters as \xNN, cut after
// 24 characters.
std::string Shown_Reply(std::string_view reply);

// A wrong chip in words: "the socket holds 1E23FF (AT89S2051), not an
// AT89S52", from the signature the socket answered (the chip named when the
// catalogue knows it); without `expected`, the first part alone.
std::string Wrong_Chip_Text(const std::string& found, const Device_Record* expected);

// How an operation ended, in one sentence for a person: what a program
// wrote, where a chip failed and with what answer, what chip the socket
// holds, why nothing was done; and an end command the board did not confirm.
// Empty when there is nothing to add.
std::string Outcome_Words(const Chip_Outcome& outcome, const Chip_Job& job);

} // namespace orvane
