/*
 * Turns SIGTERM, SIGHUP and SIGINT into an orderly end of the session inside Qt's event loop. The
 * signal handler writes a byte to a pipe, and a notifier on the other end runs the callbacks. The
 * pipe and the saved handlers are shared by the whole process, so one watch can exist at a time.
 * On Windows, Watch does nothing and returns false.
 */
#include "ui/end_signals.h"

#include "ui/main_window.h"

#include <QApplication>
#include <QSocketNotifier>

#ifdef _WIN32

namespace orvane::ui {

// Windows ends a program by closing its window; it has none of these signals.
void Ignore_Closed_Pipes() {}

End_Signals::End_Signals() = default;

End_Signals::~End_Signals() = default;

bool End_Signals::Watch(Main_Window& window, std::function<void()> ended) {
    return Watch([&window] { window.End_Session(); }, std::move(ended));
}

bool End_Signals::Watch(std::function<void()> end_session, std::function<void()> ended) {
    (void)end_session;
    (void)ended;
    return false;
}

} // namespace orvane::ui

#else

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::ui {

namespace {

constexpr int Ending_Signals[] = {SIGTERM, SIGHUP, SIGINT};

// At file scope because a signal handler is passed no context; -1 means closed.
int Signal_Pipe[2] = {-1, -1};
struct sigaction Former[std::size(Ending_Signals)];

// Only async-signal-safe calls are allowed here, such as write(); Qt's are not.
extern "C" void On_End_Signal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(Signal_Pipe[1], &byte, 1);
}

} // namespace

void Ignore_Closed_Pipes() {
    struct sigaction action {};
    // Writing to a closed pipe then fails with EPIPE instead of ending the program.
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

End_Signals::End_Signals() = default;

End_Signals::~End_Signals() {
    if (!Notifier_) return;
    // Handlers go back first, so none writes to a closed pipe.
    for (std::size_t i = 0; i < std::size(Ending_Signals); ++i)
        ::sigaction(Ending_Signals[i], &Former[i], nullptr);
    Notifier_.reset();
    for (int& fd : Signal_Pipe) {
        ::close(fd);
        fd = -1;
    }
}

// The window is held by reference and must outlive the watch.
bool End_Signals::Watch(Main_Window& window, std::function<void()> ended) {
    return Watch([&window] { window.End_Session(); }, std::move(ended));
}

bool End_Signals::Watch(std::function<void()> end_session, std::function<void()> ended) {
    if (Notifier_ || Signal_Pipe[0] >= 0 || ::pipe(Signal_Pipe) != 0) return false;
    for (int fd : Signal_Pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = On_End_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The pipe already exists, so a signal arriving now leaves its byte waiting for the notifier.
    for (std::size_t i = 0; i < std::size(Ending_Signals); ++i)
        ::sigaction(Ending_Signals[i], &action, &Former[i]);
    Notifier_ = std::make_unique<QSocketNotifier>(Signal_Pipe[0], QSocketNotifier::Read);
    QObject::connect(Notifier_.get(), &QSocketNotifier::activated, Notifier_.get(),
                     [end_session = std::move(end_session), ended = std::move(ended)] {
                         // One byte is read per activation, so a second signal can run these steps
                         // again.
                         char byte = 0;
                         [[maybe_unused]] const auto got = ::read(Signal_Pipe[0], &byte, 1);
                         if (ended) ended();
                         // A notice waiting for its OK would keep the program
                         // alive; no other comes up from now on.
                         for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i)
                             QApplication::activeModalWidget()->close();
                         // While an operation runs the window closes once it
                         // has stopped.
                         end_session();
                     });
    return true;
}

} // namespace orvane::ui

#endif
