#include "cli/terminal.h"

#include "cli/exit_codes.h"
#include "operations/port_select.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"

#include <QJsonDocument>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace orvane::cli {

namespace {

// The signal that asked for the stop (0: none). Set by the signal handler,
// read by every board's thread: a lock-free atomic is both safe in a handler
// and free of data races between threads.
std::atomic<int> Interrupt_Signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals that end a run as Ctrl-C does: a person at the terminal, a
// service manager or a closed terminal window.
constexpr int Ending_Signals[] = {SIGINT, SIGTERM,
#ifndef _WIN32
                                  SIGHUP, SIGQUIT
#endif
};

// A write whose reader has gone stops the run as this signal would (128 + 13
// = 141); the signal itself is ignored.
#ifdef SIGPIPE
constexpr int Closed_Output_Signal = SIGPIPE;
#else
constexpr int Closed_Output_Signal = 13;
#endif
static_assert(128 + Closed_Output_Signal == Exit_Output_Closed);

// A write to the stream failed because nobody reads it any more: nothing more
// is written to it.
std::atomic<bool> Stdout_Closed{false}, Stderr_Closed{false};

// The exchange succeeds only while the stored value is 0, so the first signal is the one reported:
// a SIGTERM after a Ctrl-C leaves SIGINT in place, though it still resets its own handler.
extern "C" void On_Interrupt(int signal_number) {
    int none = 0;
    Interrupt_Signal.compare_exchange_strong(none, signal_number);
    // The same signal again ends the program at once.
    std::signal(signal_number, SIG_DFL);
}

void Put(std::FILE* stream, const std::string& text) {
    Write_Out(stream, text);
}

// Each line break character becomes one space, so "a\r\nb" ends up with two spaces between the
// letters.
std::string One_Line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

void Install_Interrupt_Handler() {
    for (const int signal_number : Ending_Signals)
        std::signal(signal_number, On_Interrupt);
#ifdef SIGPIPE
    // A reader that went away must not end the program between two
    // exchanges: the failed write says so (Write_Out), and the run stops.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool Write_Out(std::FILE* stream, const std::string& text) {
    std::atomic<bool>* closed = stream == stdout   ? &Stdout_Closed
                                : stream == stderr ? &Stderr_Closed
                                                   : nullptr;
    if (closed && closed->load()) return false;
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
    if (written) return true;
    const bool reader_gone = errno == EPIPE;
    std::clearerr(stream);
    if (reader_gone && closed) {
        closed->store(true);
        int none = 0;
        Interrupt_Signal.compare_exchange_strong(none, Closed_Output_Signal);
    }
    return false;
}

bool Output_Closed() {
    return Stdout_Closed.load() || Stderr_Closed.load();
}

std::string Output_Closed_Text() {
    return Stdout_Closed.load() ? "stopped: standard output was closed"
                                : "stopped: standard error was closed";
}
bool Interrupted() {
    return Interrupt_Signal.load() != 0;
}
int Interrupt_Signal_Number() {
    return Interrupt_Signal.load();
}
int Interrupted_Exit() {
    const int signal_number = Interrupt_Signal.load();
    return signal_number == 0 ? Exit_Interrupted : 128 + signal_number;
}
std::string Interrupt_Name() {
    switch (Interrupt_Signal.load()) {
    case SIGTERM:
        return "SIGTERM";
    case Closed_Output_Signal:
        return "SIGPIPE";
#ifndef _WIN32
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
#endif
    default:
        return "Ctrl-C";
    }
}
std::string Interrupted_Text() {
    return Interrupt_Signal.load() == SIGINT ? "interrupted" : "interrupted by " + Interrupt_Name();
}

// JSON and quiet mode switch the bar off whatever the caller asked for.
Console::Console(bool json, bool quiet, bool bar)
    : Json_(json), Quiet_(quiet), Bar_(bar && !json && !quiet) {}

void Console::Status(const std::string& text) {
    if (Muted) return;
    if (Json_) {
        Event({{"event", "status"}, {"text", QString::fromStdString(text)}});
        return;
    }
    // An empty status prints no line here, while JSON mode above still reports it.
    if (Quiet_ || text.empty()) return;
    // The bar stands on an unfinished line; without this the text would be written right behind
    // it.
    End_Bar();
    Put(stdout, text + "\n");
}

void Console::Info(const std::string& text) {
    if (Json_ || Quiet_) return;
    End_Bar();
    Put(stdout, text + "\n");
}

void Console::Error(const std::string& text) {
    End_Bar();
    Put(stderr, "orvane-cli: " + One_Line(text) + "\n");
}

void Console::Warning(const std::string& text) {
    // Event does nothing outside JSON mode, so no test is needed here. In JSON mode the warning
    // reaches both streams.
    Event({{"event", "warning"}, {"text", QString::fromStdString(text)}});
    Error("warning: " + text);
}

void Console::Message(const std::string& text) {
    if (Muted) return;
    if (Json_) Event({{"event", "message"}, {"text", QString::fromStdString(text)}});
    Error(text);
}

void Console::Trace(const std::string& text) {
    End_Bar();
    Put(stderr, text + "\n");
}

void Console::Event(const QJsonObject& object) {
    if (!Json_) return;
    // The compact form has no line breaks, and those inside texts are escaped, so a reader can
    // split the stream by lines.
    Put(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n");
}

int Refuse(Console& console, int code, std::string_view command, const std::string& error) {
    console.Error(error);
    console.Event(QJsonObject{{"event", "result"},
                              {"command", Q(command)},
                              {"ok", false},
                              {"exit", code},
                              {"error", Q(error)}});
    return code;
}

void Console::Progress_Max(int value) {
    Max_ = value;
    // No percentage equals -1, so the first value is reported even at 0 percent.
    Last_Percent_ = -1;
    Started_ = std::chrono::steady_clock::now();
    Last_Draw_ = {};
}

void Console::Progress_Value(int value) {
    if (Max_ <= 0 || Muted) return;
    // The value is the first address of the 8-byte group just done.
    const long total = static_cast<long>(Max_) + 1;
    long done = static_cast<long>(value) + 8;
    if (done > total) done = total;
    if (done < 0) done = 0;
    const int percent = static_cast<int>(done * 100 / total);
    if (Json_) {
        if (percent != Last_Percent_)
            Event({{"event", "progress"}, {"value", value}, {"max", Max_}, {"percent", percent}});
        Last_Percent_ = percent;
        return;
    }
    if (Bar_) Draw_Bar(done, total, percent != Last_Percent_ && percent == 100);
    Last_Percent_ = percent;
}

void Console::Draw_Bar(long done, long total, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - Last_Draw_ < std::chrono::milliseconds(100)) return;
    Last_Draw_ = now;
    const double seconds = std::chrono::duration<double>(now - Started_).count();
    // No rate is worked out in the first 50 ms, where the tiny divisor would give a meaningless
    // figure.
    const double rate = seconds > 0.05 ? static_cast<double>(done) / seconds : 0.0;
    constexpr int width = 30;
    // Progress_Value keeps done between 0 and total, so this lies between 0 and 30 and the count
    // of dots can't go negative. 1024 of 2048 bytes gives 15 marks.
    const int filled = static_cast<int>(done * width / total);
    char line[160];
    // The carriage return goes back to the line's start and the closing escape sequence erases
    // what a longer earlier text left behind.
    std::snprintf(line, sizeof line, "\r%3ld%% [%s%s] %ld/%ld bytes  %.1f KB/s\033[K",
                  done * 100 / total, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(width - filled), '.').c_str(), done, total,
                  rate / 1024.0);
    Put(stderr, line);
    Bar_Shown_ = true;
}

void Console::End_Bar() {
    if (!Bar_Shown_) return;
    Put(stderr, "\r\033[K");
    Bar_Shown_ = false;
}

void Terminal_Presenter::Set_Activity_Status(const std::string& text) {
    Memory_Presenter::Set_Activity_Status(text);
    Console_.Status(text);
}

void Terminal_Presenter::Set_Progress_Max(int value) {
    Memory_Presenter::Set_Progress_Max(value);
    Console_.Progress_Max(value);
}

void Terminal_Presenter::Set_Progress_Value(int value) {
    Memory_Presenter::Set_Progress_Value(value);
    Console_.Progress_Value(value);
}

void Terminal_Presenter::Show_Message(const std::string& text) {
    // Recorded even while the console is muted, since Muted is tested only inside Console.
    Messages.push_back(text);
    Console_.Message(text);
}

void Terminal_Presenter::Show_Notice(const std::string& text, const std::string&) {
    Console_.Warning(text);
}

void Terminal_Presenter::Show_Alert(Alert_Kind kind) {
    // Alerts go to the console alone and are not added to Messages.
    Console_.Message(Alert_Text(kind));
}

} // namespace orvane::cli
