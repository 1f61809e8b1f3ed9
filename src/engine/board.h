#pragma once
// The programmer board as the program speaks to it: one command line out, one
// reply line back, each within a deadline. Every exchange with the board goes
// through here; the commands and replies themselves are named in
// base/board_commands.h.

#include "base/board_commands.h"
#include "base/serial_port.h"
#include "engine/clock.h"
#include "engine/link_fault.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// How one exchange went: the reply, or why there is none that counts.
struct Exchange_Result {
    // None; No_Reply (nothing by the deadline); Port_Lost (the port failed or
    // refused the write); Bad_Reply (a reply the board does not give to the
    // command: "?", a garbled line, which is in Reply as it came).
    Link_Fault_Kind Fault = Link_Fault_Kind::None;
    std::string Reply; // without its carriage return
    bool Ok() const { return Fault == Link_Fault_Kind::None; }
};

class Board {
  public:
    // A reply is waited for this long after its command went out.
    static constexpr std::int64_t Reply_Time_Out_Ms = 4000;

    Board(Serial_Port& port, Clock& clock) : Port_(port), Clock_(clock) {}

    Serial_Port& Port() { return Port_; }
    Clock& Time() { return Clock_; }

    // Writes `command` (without its carriage return) and waits for its reply
    // line until `deadline_ms` on the clock. Characters that come after a
    // time-out are kept and lead the next reply, as the board sent them; a
    // whole line that came meanwhile (the late answer to the command that
    // went unanswered, or to an end command sent without waiting) is no
    // answer to this one and is dropped before it goes out. The result holds
    // until the next exchange.
    const Exchange_Result& Exchange(std::string_view command, std::int64_t deadline_ms);
    // The same with the reply time-out from now.
    const Exchange_Result& Exchange(std::string_view command);
    // Writes `command` without waiting for an answer (the end command after
    // an unanswered one, so an operation never waits out two time-outs).
    // False when the port is gone.
    bool Send_Only(std::string_view command);
    // Throws away what the line holds and what was kept of it.
    void Discard_Input();

    // The board's commands, each one exchange.
    const Exchange_Result& Identify() { return Exchange(board::Identity); }
    const Exchange_Result& Firmware() { return Exchange(board::Firmware); }
    // The chip family's select code ("0101" + 2 hex + "000000").
    const Exchange_Result& Select(std::string_view code) { return Exchange(code); }
    const Exchange_Result& Start() { return Exchange(board::Start); }
    const Exchange_Result& End() { return Exchange(board::End); }
    const Exchange_Result& Success() { return Exchange(board::Success); }
    const Exchange_Result& Erase() { return Exchange(board::Erase); }
    const Exchange_Result& Address_Zero() { return Exchange(board::Address_Zero); }
    // The next 8 bytes: Ok with 16 hex digits.
    const Exchange_Result& Read_Group() { return Exchange(board::Read_Group); }
    // Writes the next 8 bytes, given as 16 hex digits: "Ok", or "Locked".
    const Exchange_Result& Write_Group(std::string_view sixteen_hex);
    // "Ok" when the next 8 bytes are blank; any other reply says they are not.
    const Exchange_Result& Blank_Group() { return Exchange(board::Blank_Group); }
    const Exchange_Result& Signature() { return Exchange(board::Signature); }
    const Exchange_Result& Lock_Byte() { return Exchange(board::Lock_Byte); }
    // "1401", "1403" or "1407".
    const Exchange_Result& Lock(std::string_view level) { return Exchange(level); }

  private:
    // Reads what has come since the last reply, without waiting, and drops
    // its whole lines.
    void Drop_Late_Lines();

    Serial_Port& Port_;
    Clock& Clock_;
    std::string Line_;          // the command line going out
    std::string Group_Command_; // "11" and the 16 hex digits of a write
    std::string Pending_;       // characters of a reply not yet ended
    Exchange_Result Last_;
};

} // namespace orvane
