#pragma once
// The chip socket worked from outside while the board runs (--control FIFO):
// a test or a production-line script takes chips out and puts fresh ones in,
// one command a line on the FIFO (made when missing):
//
//   insert [CHIP] [fail-verify-at A]  a fresh chip in the socket: all FF, no
//                                     lock bits; CHIP a catalogue name (default
//                                     the --chip chip); with a byte at hex
//                                     address A that keeps FF whatever is
//                                     written
//   remove [FILE]                     the chip out; with FILE its flash is
//                                     written there first, and a chip whose
//                                     flash can't be written stays in
//   dump FILE                         the flash, 0 to the chip's top, as binary
//   set ADDR BYTES                    BYTES (hex digits, two a byte) straight
//                                     into the flash from hex address ADDR: a
//                                     chip programmed before, or bad cells
//   send TEXT                         TEXT on the wire unasked, "\r" in it a
//                                     carriage return: a late reply to a
//                                     client that has gone ("send Ok\r")
//   unplug                            the cable pulled now: the terminal
//                                     closes and the simulator exits
//   silent                            the board answers nothing from now on
//
// Files are written whole or not at all. Each command is traced as
// "# COMMAND" once done; one that can't be done is traced "# COMMAND (failed)"
// and said on standard error.

#include "board_model.h"
#include "trace_log.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::sim {

// Does one socket command on the board; false when it can't be done.
bool Run_Socket_Command(std::string_view line, Board_Model& model, const std::string& default_chip);

// The text of "send TEXT" as it goes on the wire ("\r" a carriage return), or
// nothing when the line is no send command.
std::optional<std::string> Send_Text(std::string_view line);

class Socket_Control {
  public:
    Socket_Control(Board_Model& model, std::string default_chip, Trace_Log& trace)
        : Model_(model), Default_Chip_(std::move(default_chip)), Trace_(trace) {}
    ~Socket_Control() { Close(); }
    Socket_Control(const Socket_Control&) = delete;
    Socket_Control& operator=(const Socket_Control&) = delete;

    // Starts reading `fifo` (an empty path: no socket control); false with
    // `error` saying why.
    bool Open(const std::string& fifo, std::string& error);
    // The FIFO for poll(), -1 without one.
    int Descriptor() const { return Reader_; }
    // Where "send" puts its text.
    void Use_Wire(std::function<void(const std::string&)> wire) { Wire_ = std::move(wire); }
    // Who does "unplug" and "silent" (given the command).
    void Use_Link(std::function<void(const std::string&)> link) { Link_ = std::move(link); }
    // Does every command that has come in whole.
    void Read();
    void Close();

  private:
    void Run(const std::string& line);

    Board_Model& Model_;
    std::string Default_Chip_;
    Trace_Log& Trace_;
    std::function<void(const std::string&)> Wire_;
    std::function<void(const std::string&)> Link_;
    int Reader_ = -1;
    int Writer_ = -1; // our own writer: the FIFO never reads as ended
    std::string Line_;
};

} // namespace orvane::sim
