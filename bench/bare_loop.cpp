// The least a process can do for a given traffic with the board: it opens the
// port, lets the line settle 0.2 s as the program does, then sends each command
// of a file (one a line, without its carriage return) and takes its reply with
// one blocking read, the tty handing over whole lines ended by CR; after the
// start command "03" it waits 0.2 s, as the board needs. No Qt, no settings,
// nothing but the traffic: the yardstick for orvane-cli's processor time and
// wall time on the same commands, start-up included.
//
// With "poll" after the file it waits for each reply with poll() first, with a
// time-out of 4 s, as any program that must not hang on a silent board does:
// one more system call an exchange.
//
// Usage: orvane_bench_bare_loop DEVICE COMMANDS_FILE [poll]
// Exit status 0 when every command got a reply, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const bool with_poll = argc == 4 && std::string(argv[3]) == "poll";
    if (argc != 3 && !with_poll) {
        std::fprintf(stderr, "usage: %s DEVICE COMMANDS_FILE [poll]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> commands;
    {
        std::ifstream in(argv[2]);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) commands.push_back(line + "\r");
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_lflag |= ICANON;
    tio.c_cc[VEOL] = '\r';
    ::cfsetspeed(&tio, B38400);
    ::tcsetattr(fd, TCSANOW, &tio);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    pause();
    ::tcflush(fd, TCIFLUSH);
    char reply[256];
    int status = 0;
    for (const std::string& command : commands) {
        pollfd port{fd, POLLIN, 0};
        if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()) ||
            (with_poll && ::poll(&port, 1, 4000) != 1) || ::read(fd, reply, sizeof reply) <= 0) {
            status = 1;
            break;
        }
        if (command == "03\r") pause();
    }
    ::close(fd);
    return status;
}
