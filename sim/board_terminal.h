#pragma once
// The board on its pseudo-terminal: takes the client's characters, cuts them
// into commands at each carriage return (line feeds are ignored; an overlong
// line is cut and answered "?"), lets the board model answer each and puts the
// reply on the wire with the timing and the faults the options ask for. Socket
// commands from the control FIFO are done between reads.

#include "board_model.h"
#include "pseudo_terminal.h"
#include "sim_options.h"
#include "socket_control.h"
#include "trace_log.h"
#include "wire_faults.h"
#include "wire_timing.h"

#include <string>

namespace orvane::sim {

class Board_Terminal {
  public:
    Board_Terminal(const Options& options, Board_Model& model);

    // Starts the trace and the socket control; false with `error` saying why
    // (a usage error: the files the options name).
    bool Open_Files(std::string& error);
    // Makes the pseudo-terminal; false with `error` saying why.
    bool Open_Terminal(std::string& error);
    const std::string& Path() const { return Terminal_.Path(); }
    // Serves commands until a stop is asked for or the cable is pulled; then
    // closes everything. Answers the exit code.
    int Serve();

  private:
    void Take(const char* data, std::size_t size);
    void Command(const std::string& line);
    void Answer(std::string reply);
    void Close_All();

    const Options& Options_;
    Board_Model& Model_;
    Pseudo_Terminal Terminal_;
    Trace_Log Trace_;
    Socket_Control Socket_;
    Wire_Timing Timing_;
    Wire_Faults Faults_;
    long Count_ = 0; // commands received
    std::string Line_;
    bool Line_Too_Long_ = false;
    bool Hung_Up_ = false;
    bool Silent_ = false; // "silent" on the control FIFO: no more replies
};

} // namespace orvane::sim
