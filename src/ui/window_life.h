#pragma once
// The main window's life as one state: start-up, the time it is open, a close
// or an exit that waits for what runs, and its end. Plain logic: the window
// tells it what happened and does what it answers. Whether an operation runs
// is the logic's to say (App_State::Busy); the window passes it in.

namespace orvane::ui {

enum class Life {
    New,                 // built; start-up has not run
    Starting,            // start-up runs: nothing can be changed under it
    Starting_Then_Close, // closed during start-up: closes once start-up has ended
    Starting_Then_Exit,  // E&xit during start-up: the program ends once it has ended
    Starting_Then_End,   // the session ended during start-up: ends then, asking nothing
    Ready,               // open; operations start and end in it
    Close_Waiting,       // closed while an operation ran: closes once it has ended
    Exit_Waiting,        // E&xit while an operation ran: the program ends once it has ended
    End_Waiting,         // the session ends: the window closes once nothing runs, asking nothing
    Ended,               // the settings are written and the window is closed
};

// What the window does about a close, an exit or an end that waits.
enum class End_Step {
    None,  // nothing
    Ask,   // ask whether to stop the running operation and close
    Wait,  // the running operation (or start-up) ends after its current exchange; the end waits
    Close, // the window closes now
    Exit,  // the program ends now
};

const char* Life_Name(Life life);
const char* End_Step_Name(End_Step step);

class Window_Life {
  public:
    Life State() const { return State_; }
    // Start-up runs: every input is locked.
    bool Starting() const;
    // A close, an exit or the session's end waits for start-up or an operation.
    bool Waiting() const;

    // The window's load: true once, for a new window.
    bool Start_Up_Begins();
    // Start-up has ended; true when an end waited for it (it is due now).
    bool Start_Up_Ends();

    // The window is to close (its close button, close()) or the program to
    // end (E&xit). Ask while an operation runs, unless the session ends; Wait
    // during start-up; else Close or Exit, and the window has ended.
    End_Step Close_Asked(bool operation_runs);
    End_Step Exit_Asked(bool operation_runs);
    // The person answered Yes to the question: Wait while the operation still
    // runs (it is stopped), else Close or Exit (it ended while they read).
    End_Step Stop_Confirmed(bool exit, bool operation_runs);
    // The session ends (the window closes next): from now on nothing is
    // asked, and the close waits for whatever runs.
    void Session_Ends();
    // An operation or start-up has ended (or a waiting end looks again): Close
    // or Exit when an end is due, Wait while something still runs, else None.
    End_Step Try_End(bool operation_runs);

  private:
    Life State_ = Life::New;
};

} // namespace orvane::ui
