#include "board_terminal.h"

#include "base/board_commands.h"

#include <cerrno>
#include <poll.h>

namespace orvane::sim {

namespace {

// Longer command lines are cut.
constexpr std::size_t Longest_Line = 1024;

} // namespace

// Members are built in the order the class declares them, so Trace_ exists before Socket_ takes
// it. Both arguments are held by reference and must outlive this object.
Board_Terminal::Board_Terminal(const Options& options, Board_Model& model)
    : Options_(options), Model_(model), Socket_(model, options.Chip, Trace_),
      Timing_(options.Baud, options.Reply_Latency_Ms), Faults_(options) {}

bool Board_Terminal::Open_Files(std::string& error) {
    Socket_.Use_Wire([this](const std::string& text) { Timing_.Send(Terminal_, text); });
    // The cable pulled, or the board gone silent, at a moment a test chooses.
    Socket_.Use_Link([this](const std::string& change) {
        if (change == "unplug")
            Hung_Up_ = true;
        else
            Silent_ = true;
    });
    return Trace_.Open(Options_.Trace, error) && Socket_.Open(Options_.Control, error);
}

bool Board_Terminal::Open_Terminal(std::string& error) {
    return Terminal_.Open(error);
}

int Board_Terminal::Serve() {
    char buffer[4096];
    while (!Stop_Requested() && !Hung_Up_) {
        const int control = Socket_.Descriptor();
        pollfd pfd[2] = {{Terminal_.Descriptor(), POLLIN, 0}, {control, POLLIN, 0}};
        // With a negative control descriptor just the terminal is polled. There is no timeout; a
        // signal ends the wait with EINTR, and the loop condition then sees the stop.
        const int ready = poll(pfd, control >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        // Socket commands are read first, ahead of client bytes that woke the same poll.
        if (control >= 0 && (pfd[1].revents & POLLIN) != 0) Socket_.Read();
        if ((pfd[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = Terminal_.Read(buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) {
            // Should not happen while our own slave descriptor is open; don't spin.
            Sleep_Until(Now() + 50 * Nanos_Per_Ms);
            continue;
        }
        Take(buffer, static_cast<std::size_t>(n));
    }
    Close_All();
    return 0;
}

// Line_ outlives the call, so a command split over two reads is joined.
void Board_Terminal::Take(const char* data, std::size_t size) {
    const Nanos arrived = Now();
    for (std::size_t i = 0; i < size && !Stop_Requested() && !Hung_Up_; ++i) {
        const char c = data[i];
        // Only a carriage return makes the board act, so only that waits for
        // its moment on the wire.
        Timing_.Character_In(arrived);
        if (c == '\n') continue;
        if (c == board::End_Of_Line) {
            Timing_.Wait_Input_Done();
            // An overlong line is cut; the "..." marks it and earns it a "?".
            const std::string line = Line_Too_Long_ ? Line_ + "..." : Line_;
            Line_.clear();
            Line_Too_Long_ = false;
            Command(line);
            continue;
        }
        if (Line_.size() < Longest_Line)
            Line_ += c;
        else
            Line_Too_Long_ = true;
    }
}

void Board_Terminal::Command(const std::string& line) {
    ++Count_;
    Trace_.Command(line);
    std::string reply = Model_.Handle(line);
    Timing_.Reply_Ready();
    if (Options_.Write_Delay_Us > 0 && line.starts_with(board::Write_Group))
        Timing_.Delay_Reply(static_cast<Nanos>(Options_.Write_Delay_Us) * Nanos_Per_Us);
    const bool bounced =
        line == board::Signature && Faults_.Bounce_Signature(reply) == Bounce::No_Reply;
    if (!Silent_ && Faults_.Answers(Count_) && !bounced)
        Answer(std::move(reply));
    else
        Trace_.No_Reply();
    if (Faults_.Hangs_Up_After(Count_)) {
        // Give the client a moment to take the last reply, then pull the cable.
        Sleep_Until(Now() + Faults_.Hangup_Delay());
        Hung_Up_ = true;
    }
}

void Board_Terminal::Answer(std::string reply) {
    // Garbling comes before the trace, so the log shows what goes out on the wire.
    Faults_.Garble(Count_, reply);
    Trace_.Reply(reply);
    bool first = true;
    for (const std::string& piece : Faults_.Pieces(reply)) {
        if (!first) Timing_.Pause(Faults_.Split_Gap());
        first = false;
        Timing_.Send(Terminal_, piece);
    }
}

void Board_Terminal::Close_All() {
    Socket_.Close();
    Terminal_.Close();
    Trace_.Close();
}

} // namespace orvane::sim
