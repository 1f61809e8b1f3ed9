/*
 * Makes a pseudo-terminal pair and moves bytes through its master side. Open sets both sides raw,
 * so no echo or line editing alters the traffic, and makes the master non-blocking, which
 * Write_All relies on to notice a client that doesn't read. The destructor calls Close, so
 * descriptors left by a failed Open are closed as well.
 */
#include "pseudo_terminal.h"

#include "sim_clock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace orvane::sim {

namespace {

// The client's side: raw, no modem lines, never a hang-up when it is closed.
void Make_Raw_Slave(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(fd, TCSANOW, &tio);
}

void Make_Raw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
}

} // namespace

bool Pseudo_Terminal::Open(std::string& error) {
    // O_NOCTTY keeps the terminal from becoming the simulator's controlling terminal.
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
    // ptsname may hand back a static buffer, so the name is copied.
    Path_ = name;
    Slave_ = ::open(Path_.c_str(), O_RDWR | O_NOCTTY);
    if (Slave_ < 0) {
        error = "can't open " + Path_ + ": " + std::strerror(errno);
        return false;
    }
    Make_Raw_Slave(Slave_);
    Make_Raw(Master_);
    const int flags = fcntl(Master_, F_GETFL);
    fcntl(Master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

ssize_t Pseudo_Terminal::Read(char* buffer, std::size_t size) {
    return ::read(Master_, buffer, size);
}

// A write may take just part of the data, so the loop goes on from where the last one stopped.
void Pseudo_Terminal::Write_All(const char* data, std::size_t size) {
    while (size > 0 && !Stop_Requested()) {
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
        // What the master writes queues up as input of the slave, hence the flush on that side.
        if (poll(&pfd, 1, 1000) <= 0) tcflush(Slave_, TCIFLUSH);
    }
}

void Pseudo_Terminal::Close() {
    if (Master_ >= 0) ::close(Master_);
    if (Slave_ >= 0) ::close(Slave_);
    // The -1 makes a second Close do nothing.
    Master_ = Slave_ = -1;
}

} // namespace orvane::sim
