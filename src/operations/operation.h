#pragma once
// One operation at a time. Every procedure that talks to the board runs inside
// an Operation: the program is busy for its whole length (front ends grey out
// whatever would start another one), and an operation started from an event
// that runs while the logic waits for the board is refused before it sends
// anything. Operations nest when one calls another directly (start-up opens
// the port of the settings file), never through the event queue.

#include "state/app_state.h"

namespace orvane {

class Operation {
  public:
    explicit Operation(App& app);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // The operation may not run: another one is waiting for the board.
    bool Refused() const { return Refused_; }

  private:
    App& App_;
    bool Refused_ = false;
};

// A front end asks the running operation to stop after the current exchange
// (Stop, Esc, Ctrl-C, a window that is closing).
void Request_Stop(App& app);

// The link of the running operation has failed: a command went unanswered,
// was answered with a reply the board does not give to it, or the port is
// gone. The operation ends; nothing more is sent but its end command.
bool Link_Down(const App& app);

// Said once an operation has ended whose port the board closed at its end
// command "04" (what the operation did was done before, and its result
// stands), in place of the notice of a lost connection.
inline constexpr const char* Closed_At_End_Text =
    "The programmer board closed the port after the operation.";

} // namespace orvane
