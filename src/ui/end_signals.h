#pragma once
// SIGTERM, SIGHUP and SIGINT end the program as a person closing its window
// would: a notice waiting for its OK is closed, a running operation stops
// after its current exchange (the board gets its end command), the settings
// are written and the window closes, asking nothing. The handler only writes
// a byte to a pipe the event loop watches.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace orvane::ui {

class Main_Window;

// SIGPIPE is ignored: an output whose reader has gone (a pipe to a program
// that ended) loses what is written to it, and the window goes on; the
// signal's default would end it at once, with a run half done and no settings
// written.
void Ignore_Closed_Pipes();

class End_Signals {
  public:
    End_Signals();
    // The signals' former handlers come back.
    ~End_Signals();
    End_Signals(const End_Signals&) = delete;
    End_Signals& operator=(const End_Signals&) = delete;

    // From now on the signals end `window`'s session; `ended` runs first. One
    // watcher at a time; false when the signals can't be caught.
    bool Watch(Main_Window& window, std::function<void()> ended = {});
    // The same for any window: `end_session` ends it as Main_Window::End_Session
    // does.
    bool Watch(std::function<void()> end_session, std::function<void()> ended = {});

  private:
    std::unique_ptr<QSocketNotifier> Notifier_;
};

} // namespace orvane::ui
