#pragma once
// Two requests the program makes of a Linux tty right after opening it, both
// harmless where the device says no:
//
// - Low latency. A USB serial adapter (FTDI and kin) keeps short input in its
//   buffer until its latency timer runs out, 16 ms by default; the board's
//   3-character "Ok" then waits up to 16 ms at every exchange. A driver lowers
//   the timer to 1 ms when the port sets ASYNC_LOW_LATENCY (TIOCGSERIAL, set
//   the bit, TIOCSSERIAL). The flag is turned off again when the port closes,
//   as every setting of the line is put back as it was found.
// - Whole reply lines. The board ends every reply with a carriage return, so
//   the tty layer assembles the line (canonical input with CR as an end of
//   line, no echo, no signals and no editing characters) and the program wakes
//   once per reply instead of once per character. Every character still comes
//   through, in order; text without its carriage return waits in the tty for
//   the rest of its line, as it would wait in the receive handler.

#include <functional>
#include <optional>
#include <string>

#ifndef _WIN32
#include <termios.h>
#endif

namespace orvane {

// The ioctl call, replaceable in tests: (descriptor, request, argument) -> 0,
// or the errno value of the failure.
using Serial_Ioctl = std::function<int(int fd, unsigned long request, void* arg)>;

enum class Low_Latency_Outcome {
    Set,           // the flag was off and is now on
    Already_On,    // the flag was on already
    Not_Supported, // not a serial driver with that mode (a pseudo-terminal, ...)
    Not_Permitted, // the driver refused to change the flag
    Failed,        // any other error; `Error` holds it
    Not_Linux,     // no such request on this system
};

struct Low_Latency_Result {
    Low_Latency_Outcome Outcome = Low_Latency_Outcome::Not_Linux;
    int Error = 0; // errno of the refusal, when there was one
};

// The real ioctl(2).
int System_Serial_Ioctl(int fd, unsigned long request, void* arg);

// Asks the driver of `fd` for low latency through `call`.
Low_Latency_Result Request_Low_Latency(int fd, const Serial_Ioctl& call);

// Turns low latency off again where Request_Low_Latency turned it on (its
// outcome was Set); asks nothing otherwise.
void Restore_Low_Latency(int fd, const Serial_Ioctl& call, const Low_Latency_Result& result);

// "low latency on", "no low-latency mode on this device", ...
std::string Low_Latency_Text(const Low_Latency_Result& result);

// A line's settings (termios) as a port found them when it opened, put back
// when it closes: a port that was only asked whether the board is there is
// left as it was.
class Found_Line_Settings {
  public:
    // Reads them; a device that has none keeps nothing.
    void Keep(int fd);
    // Writes them back once, if any were kept.
    void Put_Back(int fd);
    bool Kept() const;

  private:
#ifndef _WIN32
    std::optional<termios> Settings_;
#endif
};

// Switches the tty of `fd` to whole-line input ended by CR (or LF). Answers
// the errno of a failure, or 0.
int Use_Reply_Lines(int fd);

} // namespace orvane
