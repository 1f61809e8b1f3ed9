/*
 * Runs the board simulator as a child process and talks to it over its terminal device.
 * Sim_Process spawns the program with a trace file, takes the device path from the child's first
 * output line and keeps the pid until the child is reaped. Commands and Replies are read back from
 * the trace by their line marks. Tty_Client opens such a path as a raw serial line and exchanges
 * texts ended by a carriage return.
 */
#include "sim_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as no time-out at all.
int Ms_Left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Keeps the lines that start with this mark and a space, and drops both: with '>', "> 90" gives
// "90" and "< Ok" is left out.
std::vector<std::string> Lines_With(const std::vector<std::string>& trace, char mark) {
    std::vector<std::string> out;
    for (const std::string& line : trace)
        if (line.size() >= 2 && line[0] == mark && line[1] == ' ') out.push_back(line.substr(2));
    return out;
}

} // namespace

std::string Sim_Program() {
    if (const char* path = std::getenv("ORVANE_BOARD_SIM"); path != nullptr && *path != '\0')
        return path;
#ifdef ORVANE_BIN_DIR
    return std::string(ORVANE_BIN_DIR) + "/orvane-board-sim";
#else
    return "orvane-board-sim";
#endif
}

Temp_Dir::Temp_Dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-test-XXXXXX";
    if (char* made = ::mkdtemp(pattern.data()); made != nullptr) Path_ = made;
}

Temp_Dir::~Temp_Dir() {
    if (Path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(Path_, ignored);
}

Sim_Process::Sim_Process(std::vector<std::string> args) {
    bool traced = false;
    // The bound leaves room for the value after the flag; if the flag comes twice, the last path
    // is the one read back.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--trace") {
            traced = true;
            Trace_Path_ = args[i + 1];
        }
    if (!traced) {
        Trace_Path_ = Dir_.File("trace.txt");
        args.push_back("--trace");
        args.push_back(Trace_Path_);
    }

    const std::string program = Sim_Program();
    // The pointers lead into program and args, so neither may change before the spawn.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 puts on
    // its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        Error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned =
        posix_spawn(&Pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        Pid_ = -1;
        ::close(out[0]);
        Error_ = "can't start " + program + ": " + std::strerror(spawned);
        return;
    }

    // The first line is the device path.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
        pollfd pfd{out[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, Ms_Left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            Error_ = "the simulator printed no device path in time";
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // The parent has closed its own write end, so a child that exits early shows up here as
        // end of file instead of a wait until the deadline.
        if (n <= 0) {
            Error_ = "the simulator ended before it printed its device path";
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (Error_.empty()) {
        line.resize(line.find('\n'));
        Path_ = line;
    } else {
        // The child may still be running without having given a path.
        Stop();
    }
}

Sim_Process::~Sim_Process() {
    Stop();
}

bool Sim_Process::Wait_Exit(int timeout_ms) {
    if (Pid_ <= 0) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(Pid_, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for. Clearing Pid_ keeps Stop from
        // signalling a number the system may since have given to another process.
        if (done == Pid_ || (done < 0 && errno == ECHILD)) {
            Pid_ = -1;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        ::usleep(10000);
    }
}

bool Sim_Process::Wait_For_Command(const std::string& command, int timeout_ms) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto commands = Commands();
        // Only the newest command counts, so one already followed by another is not found.
        if (!commands.empty() && commands.back() == command) return true;
        if (Clock::now() >= deadline) return false;
        ::usleep(10000);
    }
}

void Sim_Process::Stop() {
    if (Pid_ <= 0) return;
    ::kill(Pid_, SIGTERM);
    // SIGTERM lets the simulator end by itself; after 3 s SIGKILL forces it, and the second wait
    // reaps it.
    if (!Wait_Exit(3000)) {
        ::kill(Pid_, SIGKILL);
        Wait_Exit(3000);
    }
}

std::vector<std::string> Sim_Process::Trace() const {
    std::vector<std::string> lines;
    std::ifstream in(Trace_Path_);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Sim_Process::Commands() const {
    return Lines_With(Trace(), '>');
}
std::vector<std::string> Sim_Process::Replies() const {
    return Lines_With(Trace(), '<');
}

Tty_Client::Tty_Client(const std::string& path) {
    Fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd_ < 0) return;
    termios tio{};
    // Raw mode stops echo and the translation of carriage returns to newlines, which would hide
    // the line end from Read_Line.
    if (::tcgetattr(Fd_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B38400);
        ::cfsetospeed(&tio, B38400);
        ::tcsetattr(Fd_, TCSANOW, &tio);
    }
}

Tty_Client::~Tty_Client() {
    if (Fd_ >= 0) ::close(Fd_);
}

bool Tty_Client::Send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(Fd_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{Fd_, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

std::string Tty_Client::Read_Line(int timeout_ms) {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (text.empty() || text.back() != '\r') {
        pollfd pfd{Fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, Ms_Left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c = 0;
        // One character at a time, so a second line stays for the next call.
        bool got_any = false;
        // Reads until the line ends or nothing more is waiting, so Pieces counts bursts: "O" and
        // later "k\r" make 2.
        for (;;) {
            const ssize_t n = ::read(Fd_, &c, 1);
            if (n != 1) break;
            got_any = true;
            text += c;
            if (c == '\r') break;
        }
        if (!got_any) break; // hang-up or error
        ++Pieces;
    }
    return text;
}

std::string Tty_Client::Exchange(const std::string& command, int timeout_ms) {
    // An empty result means a failed send, silence or a bare carriage return; a reply cut off by
    // the time-out comes back as far as it got.
    if (!Send(command + "\r")) return {};
    std::string reply = Read_Line(timeout_ms);
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    return reply;
}

bool Tty_Client::Wait_Hang_Up(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd pfd{Fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, Ms_Left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (pfd.revents & (POLLHUP | POLLERR)) return true;
        // Waiting input is read and thrown away, or poll would report it again at once and the
        // loop would spin.
        char buffer[64];
        const ssize_t n = ::read(Fd_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

} // namespace orvane::testing
