// orvane-board-sim: a KOV-ISP V2 programmer board with a chip in its socket, on a
// pseudo-terminal.
//
// It opens a pseudo-terminal in raw mode, prints the device path of its slave
// side as the first line on standard output, and then serves the board's
// commands on it until it gets SIGTERM or SIGINT (it never reads standard input).
// A command is the text up to a carriage return (line feeds are ignored); every
// command gets one reply line ended by a carriage return. The replies are listed
// in board_model.h; unknown, empty or malformed commands are answered "?".
//
// The sim keeps a descriptor of the slave side open itself, so a client may
// close and reopen the device as often as it likes.
//
// Options:
//   --chip NAME          catalogue chip in the socket (default AT89S52);
//                        "none" is an empty socket
//   --baud N             pace every character in both directions at N baud,
//                        10 bits a character (default: no pacing)
//   --write-delay-us N   extra time each "11" write takes before its reply
//   --identity TEXT      what "90" answers (default "KOV-ISP V2")
//   --firmware TEXT      what "91" answers (default "V2.1.0 (simulated)")
//   --silent             never answer
//   --drop K             give no reply to the K-th command (counted from 1)
//   --garble K           corrupt the K-th reply: its first character becomes '#'
//                        ('*' if it already was '#')
//   --split              send every reply in three pieces (its first 4
//                        characters, the rest, the carriage return) with gaps
//   --split-gap-us N     the gap between pieces (default 20000)
//   --reply-latency-ms N hold every reply (every piece of a split one) until N ms
//                        after its last character was on the wire, then hand it
//                        over at once, as a USB adapter's latency timer does
//                        (16 ms as such adapters come, 1 ms in low-latency mode)
//   --hangup-after K     once the K-th command has been served, wait a moment
//                        (commands arriving meanwhile are not read), then close
//                        the terminal completely and exit, as a pulled cable
//   --hangup-delay-ms N  that moment (default 100), so a client can take the
//                        last reply and send its next command into the void
//   --trace FILE         write the traffic, one line each, in order, flushed per
//                        line: "> CMD" for a command, "< REPLY" for the reply as
//                        sent, "! no reply" when a command is left unanswered
//   --fail-verify-at A   the chip's byte at hex address A keeps its erased value
//                        FF whatever is written, so a verify of other data there
//                        fails at A
//   --control FIFO       read socket commands from FIFO (made when missing), one
//                        a line, while the board runs:
//                          insert [CHIP] [fail-verify-at A]  a fresh chip (all FF,
//                                 no lock bits; default the --chip chip) in the
//                                 socket
//                          remove [FILE]  the chip out (FILE: its flash first, as
//                                 binary, written whole before the chip goes)
//                          dump FILE      the flash as binary, 0 to the top
//                        Each command is traced as "# COMMAND" once it is done.
//   --help               this text
//   --version            the version
//
// Exit status: 0 on SIGTERM/SIGINT or after --hangup-after, 2 on bad options,
// 1 when the terminal can't be made.

#include "board_model.h"
#include "orvane_version.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

const char* const Help_Text =
    "Usage: orvane-board-sim [options]\n"
    "A simulated KOV-ISP V2 programmer board on a pseudo-terminal. The first line\n"
    "printed is the device path to open; the board then answers the commands sent\n"
    "to it (CR-ended lines, one CR-ended reply each) until SIGTERM or SIGINT.\n"
    "Unknown, empty or malformed commands are answered \"?\".\n"
    "\n"
    "  --chip NAME          chip in the socket, a catalogue name (default AT89S52);\n"
    "                       'none' is an empty socket (reads FF, stores nothing)\n"
    "  --baud N             pace every character both ways at N baud, 10 bits each\n"
    "  --write-delay-us N   extra time for each \"11\" write\n"
    "  --identity TEXT      the answer to \"90\" (default \"KOV-ISP V2\")\n"
    "  --firmware TEXT      the answer to \"91\" (default \"V2.1.0 (simulated)\")\n"
    "  --silent             never answer\n"
    "  --drop K             no reply to the K-th command (from 1)\n"
    "  --garble K           the K-th reply has its first character changed to '#'\n"
    "  --split              every reply in three pieces with gaps between them\n"
    "  --split-gap-us N     the gap between the pieces (default 20000)\n"
    "  --reply-latency-ms N hold each reply until N ms after its last character,\n"
    "                       then hand it over at once (a USB adapter's latency timer)\n"
    "  --hangup-after K     after serving K commands close the terminal and exit\n"
    "  --hangup-delay-ms N  wait this long before that close (default 100)\n"
    "  --trace FILE         log \"> CMD\", \"< REPLY\" and \"! no reply\" lines\n"
    "  --fail-verify-at A   the byte at hex address A stays FF whatever is written\n"
    "  --control FIFO       socket commands, one a line, read while the board runs\n"
    "                       (the FIFO is made when missing):\n"
    "                         insert [CHIP] [fail-verify-at A]  put a fresh chip in\n"
    "                         remove [FILE]  take the chip out (FILE: dump it first)\n"
    "                         dump FILE      write the flash, 0 to the top, as binary\n"
    "                       files are written whole (temporary file, then rename); each\n"
    "                       command done is traced as \"# COMMAND\"\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 after SIGTERM or SIGINT, or after --hangup-after; 1 when the\n"
    "terminal can't be made; 2 on bad options.\n";

struct Options {
    std::string Chip = "AT89S52";
    long Baud = 0;
    long Write_Delay_Us = 0;
    std::string Identity = "KOV-ISP V2";
    std::string Firmware = "V2.1.0 (simulated)";
    bool Silent = false;
    long Drop = 0;
    long Garble = 0;
    bool Split = false;
    long Split_Gap_Us = 20000;
    long Reply_Latency_Ms = 0;
    long Hangup_After = 0;
    long Hangup_Delay_Ms = 100;
    std::string Trace;
    long Bad_Byte = -1;
    std::string Control;
};

volatile std::sig_atomic_t Stop = 0;
void On_Signal(int) {
    Stop = 1;
}

using Nanos = long long;

Nanos Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void Sleep_Until(Nanos when) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when / 1000000000LL);
    ts.tv_nsec = static_cast<long>(when % 1000000000LL);
    while (!Stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

bool Parse_Number(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
    value = v;
    return true;
}

int Usage_Error(const std::string& what) {
    std::fprintf(stderr, "orvane-board-sim: %s (see --help)\n", what.c_str());
    return 2;
}

class Board_Terminal {
  public:
    Board_Terminal(const Options& options, orvane::sim::Board_Model& model)
        : Opt_(options), Model_(model) {
        if (Opt_.Baud > 0) Char_Ns_ = 10LL * 1000000000LL / Opt_.Baud;
    }
    ~Board_Terminal() { Close_All(); }

    bool Open(std::string& error);
    const std::string& Path() const { return Path_; }
    bool Open_Trace(std::string& error);
    bool Open_Control(std::string& error);
    int Serve();

  private:
    void Read_Control();
    void Control(const std::string& line);
    void Close_All();
    void Trace(char mark, const std::string& text);
    void Command(const std::string& line);
    void Send(const std::string& text);
    void Write_All(const char* data, std::size_t size);

    const Options& Opt_;
    orvane::sim::Board_Model& Model_;
    int Master_ = -1;
    int Slave_ = -1;
    std::string Path_;
    std::FILE* Trace_ = nullptr;
    Nanos Char_Ns_ = 0;
    Nanos In_Clock_ = 0;
    Nanos Out_Clock_ = 0;
    Nanos Ready_ = 0; // when the board has the reply to the current command
    long Count_ = 0;
    std::string Line_;
    bool Line_Too_Long_ = false;
    bool Hung_Up_ = false;
    int Control_ = -1;
    int Control_Writer_ = -1; // our own writer: the FIFO never reads as ended
    std::string Control_Line_;
};

bool Board_Terminal::Open(std::string& error) {
    Master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master_ < 0 || grantpt(Master_) != 0 || unlockpt(Master_) != 0) {
        error = std::string("can't make a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(Master_);
    if (name == nullptr) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    Path_ = name;
    // Our own descriptor of the slave side: while it is open the master never
    // sees a hang-up when the client closes the port.
    Slave_ = ::open(Path_.c_str(), O_RDWR | O_NOCTTY);
    if (Slave_ < 0) {
        error = "can't open " + Path_ + ": " + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (tcgetattr(Slave_, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B38400);
        cfsetospeed(&tio, B38400);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        tcsetattr(Slave_, TCSANOW, &tio);
    }
    if (tcgetattr(Master_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(Master_, TCSANOW, &tio);
    }
    const int flags = fcntl(Master_, F_GETFL);
    fcntl(Master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

bool Board_Terminal::Open_Trace(std::string& error) {
    if (Opt_.Trace.empty()) return true;
    Trace_ = std::fopen(Opt_.Trace.c_str(), "w");
    if (Trace_ == nullptr) {
        error = "can't write " + Opt_.Trace + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Board_Terminal::Open_Control(std::string& error) {
    if (Opt_.Control.empty()) return true;
    const char* path = Opt_.Control.c_str();
    struct stat st {};
    if (::stat(path, &st) != 0 && ::mkfifo(path, 0600) != 0) {
        error = "can't make " + Opt_.Control + ": " + std::strerror(errno);
        return false;
    }
    Control_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Control_ >= 0) Control_Writer_ = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Control_ < 0 || Control_Writer_ < 0 || ::fstat(Control_, &st) != 0 ||
        !S_ISFIFO(st.st_mode)) {
        error = "can't read " + Opt_.Control + " as a FIFO: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Writes the flash, 0 to the chip's top, whole or not at all.
bool Dump_Flash(const std::vector<std::uint8_t>& flash, const std::string& path) {
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(flash.data(), 1, flash.size(), out) == flash.size();
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void Board_Terminal::Control(const std::string& line) {
    std::istringstream words(line);
    std::string verb, word;
    words >> verb;
    std::vector<std::string> rest;
    while (words >> word)
        rest.push_back(word);
    bool ok = true;
    if (verb == "insert") {
        orvane::sim::Chip_Model chip;
        std::string name = Opt_.Chip;
        long bad = -1;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == "fail-verify-at" && i + 1 < rest.size())
                bad = std::strtol(rest[++i].c_str(), nullptr, 16);
            else
                name = rest[i];
        }
        ok = orvane::sim::Chip_By_Name(name, chip);
        if (ok) {
            Model_.Insert(chip);
            Model_.Set_Bad_Byte(static_cast<int>(bad));
        }
    } else if (verb == "remove" && rest.size() <= 1) {
        if (!rest.empty()) ok = Dump_Flash(Model_.Flash(), rest[0]);
        orvane::sim::Chip_Model none;
        orvane::sim::Chip_By_Name("none", none);
        if (ok) Model_.Insert(none);
    } else if (verb == "dump" && rest.size() == 1) {
        ok = Dump_Flash(Model_.Flash(), rest[0]);
    } else {
        ok = false;
    }
    if (!ok) std::fprintf(stderr, "orvane-board-sim: control: can't do \"%s\"\n", line.c_str());
    Trace('#', ok ? line : line + " (failed)");
}

void Board_Terminal::Read_Control() {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(Control_, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                if (!Control_Line_.empty()) Control(Control_Line_);
                Control_Line_.clear();
            } else if (buffer[i] != '\r' && Control_Line_.size() < 4096) {
                Control_Line_ += buffer[i];
            }
        }
    }
}

void Board_Terminal::Close_All() {
    if (Control_ >= 0) ::close(Control_);
    if (Control_Writer_ >= 0) ::close(Control_Writer_);
    Control_ = Control_Writer_ = -1;
    if (Master_ >= 0) ::close(Master_);
    if (Slave_ >= 0) ::close(Slave_);
    Master_ = Slave_ = -1;
    if (Trace_ != nullptr) std::fclose(Trace_);
    Trace_ = nullptr;
}

void Board_Terminal::Trace(char mark, const std::string& text) {
    if (Trace_ == nullptr) return;
    std::string line(1, mark);
    line += ' ';
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            line += esc;
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '\n';
    std::fputs(line.c_str(), Trace_);
    std::fflush(Trace_);
}

void Board_Terminal::Write_All(const char* data, std::size_t size) {
    while (size > 0 && !Stop) {
        const ssize_t n = ::write(Master_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        // The terminal's input queue is full: nobody is reading. Wait a while,
        // then throw the stale replies away rather than hang.
        pollfd pfd{Master_, POLLOUT, 0};
        if (poll(&pfd, 1, 1000) <= 0) tcflush(Slave_, TCIFLUSH);
    }
}

void Board_Terminal::Send(const std::string& text) {
    // The reply starts on the wire when the board has it and the wire is free.
    // Character i is complete one character time after the one before it, on
    // the wire's own clock: a late wake-up of this process writes every
    // character that is due by then, instead of delaying the rest.
    const Nanos start = Out_Clock_ > Ready_ ? Out_Clock_ : Ready_;
    const auto size = static_cast<Nanos>(text.size());
    Out_Clock_ = start + Char_Ns_ * size;
    if (Opt_.Reply_Latency_Ms > 0) {
        // An adapter passes the characters on when its latency timer runs out
        // after the last of them.
        Sleep_Until(Out_Clock_ + static_cast<Nanos>(Opt_.Reply_Latency_Ms) * 1000000LL);
        Write_All(text.data(), text.size());
        return;
    }
    if (Char_Ns_ == 0) {
        Write_All(text.data(), text.size());
        return;
    }
    Nanos sent = 0;
    while (sent < size && !Stop) {
        Sleep_Until(start + Char_Ns_ * (sent + 1));
        const Nanos now = Now();
        Nanos due = sent + 1;
        while (due < size && start + Char_Ns_ * (due + 1) <= now)
            ++due;
        Write_All(text.data() + sent, static_cast<std::size_t>(due - sent));
        sent = due;
    }
}

void Board_Terminal::Command(const std::string& line) {
    ++Count_;
    Trace('>', line);
    std::string reply = Model_.Handle(line);
    // The board has its reply as soon as the command's carriage return is in.
    Ready_ = Char_Ns_ > 0 ? In_Clock_ : Now();
    if (Opt_.Write_Delay_Us > 0 && line.size() >= 2 && line.compare(0, 2, "11") == 0) {
        Ready_ += static_cast<Nanos>(Opt_.Write_Delay_Us) * 1000;
        Sleep_Until(Ready_);
    }
    if (Opt_.Silent || Count_ == Opt_.Drop) {
        Trace('!', "no reply");
    } else {
        if (Count_ == Opt_.Garble && !reply.empty()) reply[0] = reply[0] == '#' ? '*' : '#';
        Trace('<', reply);
        if (Opt_.Split) {
            const std::size_t head = reply.size() < 4 ? reply.size() : 4;
            const std::string pieces[3] = {reply.substr(0, head), reply.substr(head), "\r"};
            bool first = true;
            for (const std::string& piece : pieces) {
                if (piece.empty()) continue;
                if (!first) {
                    Ready_ = Now() + static_cast<Nanos>(Opt_.Split_Gap_Us) * 1000;
                    Sleep_Until(Ready_);
                }
                first = false;
                Send(piece);
            }
        } else {
            Send(reply + '\r');
        }
    }
    if (Opt_.Hangup_After > 0 && Count_ >= Opt_.Hangup_After) {
        // Give the client a moment to take the last reply, then pull the cable.
        Sleep_Until(Now() + static_cast<Nanos>(Opt_.Hangup_Delay_Ms) * 1000000LL);
        Hung_Up_ = true;
    }
}

int Board_Terminal::Serve() {
    char buffer[4096];
    while (!Stop && !Hung_Up_) {
        pollfd pfd[2] = {{Master_, POLLIN, 0}, {Control_, POLLIN, 0}};
        const int ready = poll(pfd, Control_ >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (Control_ >= 0 && (pfd[1].revents & POLLIN) != 0) Read_Control();
        if ((pfd[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(Master_, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) {
            // Should not happen while our own slave descriptor is open; don't spin.
            Sleep_Until(Now() + 50LL * 1000000LL);
            continue;
        }
        const Nanos arrived = Now();
        for (ssize_t i = 0; i < n && !Stop && !Hung_Up_; ++i) {
            const char c = buffer[i];
            // Each character ends on the wire one character time after the one
            // before it; only a carriage return makes the board act, so only
            // that waits for its moment.
            if (Char_Ns_ > 0) In_Clock_ = (In_Clock_ > arrived ? In_Clock_ : arrived) + Char_Ns_;
            if (c == '\n') continue;
            if (c == '\r') {
                if (Char_Ns_ > 0) Sleep_Until(In_Clock_);
                // An overlong line is cut; the "..." marks it and earns it a "?".
                const std::string line = Line_Too_Long_ ? Line_ + "..." : Line_;
                Line_.clear();
                Line_Too_Long_ = false;
                Command(line);
                continue;
            }
            if (Line_.size() < 1024)
                Line_ += c;
            else
                Line_Too_Long_ = true;
        }
    }
    Close_All();
    return 0;
}

} // namespace

namespace {

// The options that take a text and those that take a number, by name.
constexpr std::array<std::pair<const char*, std::string Options::*>, 5> Text_Options = {{
    {"--chip", &Options::Chip},
    {"--identity", &Options::Identity},
    {"--firmware", &Options::Firmware},
    {"--trace", &Options::Trace},
    {"--control", &Options::Control},
}};
constexpr std::array<std::pair<const char*, long Options::*>, 8> Number_Options = {{
    {"--baud", &Options::Baud},
    {"--write-delay-us", &Options::Write_Delay_Us},
    {"--drop", &Options::Drop},
    {"--garble", &Options::Garble},
    {"--hangup-after", &Options::Hangup_After},
    {"--split-gap-us", &Options::Split_Gap_Us},
    {"--hangup-delay-ms", &Options::Hangup_Delay_Ms},
    {"--reply-latency-ms", &Options::Reply_Latency_Ms},
}};

// Reads the command line into `opt`. Answers -1 to go on, else the exit code
// (after the help, the version or a usage error).
int Parse_Options(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* text = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Help_Text, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("orvane-board-sim " ORVANE_VERSION);
            return 0;
        }
        if (arg == "--silent" || arg == "--split") {
            (arg == "--silent" ? opt.Silent : opt.Split) = true;
            continue;
        }
        if (arg == "--fail-verify-at") {
            char* end = nullptr;
            if (!text || (opt.Bad_Byte = std::strtol(text, &end, 16)) < 0 || *end != '\0' ||
                end == text || opt.Bad_Byte > 0xFFFF)
                return Usage_Error(arg + " needs a hex address");
            ++i;
            continue;
        }
        const auto text_option = std::find_if(Text_Options.begin(), Text_Options.end(),
                                              [&](const auto& o) { return arg == o.first; });
        const auto number_option = std::find_if(Number_Options.begin(), Number_Options.end(),
                                                [&](const auto& o) { return arg == o.first; });
        long number = 0;
        if (text_option != Text_Options.end()) {
            if (!text) return Usage_Error(arg + " needs a value");
            opt.*(text_option->second) = text;
        } else if (number_option != Number_Options.end()) {
            if (!text || !Parse_Number(text, number)) return Usage_Error(arg + " needs a number");
            opt.*(number_option->second) = number;
        } else {
            return Usage_Error("unknown option " + arg);
        }
        ++i;
    }
    return -1;
}

void Catch_Signals() {
#ifdef __linux__
    // Don't outlive the test or program that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Paced characters are a few hundred microseconds apart: sleep no longer
    // than asked.
    prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    struct sigaction action {};
    action.sa_handler = On_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll and sleeps return at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (const int code = Parse_Options(argc, argv, opt); code >= 0) return code;

    orvane::sim::Chip_Model chip;
    if (!orvane::sim::Chip_By_Name(opt.Chip, chip))
        return Usage_Error("no chip named " + opt.Chip + " in the catalogue");
    Catch_Signals();

    orvane::sim::Board_Model model(chip, opt.Identity, opt.Firmware);
    model.Set_Bad_Byte(static_cast<int>(opt.Bad_Byte));
    Board_Terminal terminal(opt, model);
    std::string error;
    if (!terminal.Open_Trace(error) || !terminal.Open_Control(error)) {
        std::fprintf(stderr, "orvane-board-sim: %s\n", error.c_str());
        return 2;
    }
    if (!terminal.Open(error)) {
        std::fprintf(stderr, "orvane-board-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", terminal.Path().c_str());
    std::fflush(stdout);
    return terminal.Serve();
}
