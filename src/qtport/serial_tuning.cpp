/*
 * Switches an open tty to low latency and whole-line input, and undoes both later. The descriptor
 * stays the caller's: nothing here opens or closes it. Found_Line_Settings::Keep has to run before
 * Use_Reply_Lines, or Put_Back would restore the changed settings. The result of
 * Request_Low_Latency must be held until Restore_Low_Latency, which decides by it whether there is
 * anything to undo.
 */
#include "qtport/serial_tuning.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace orvane {

int System_Serial_Ioctl(int fd, unsigned long request, void* arg) {
#if defined(__linux__)
    // Turns ioctl's -1 into the errno value, so a replacement call can report a failure without
    // touching errno.
    return ::ioctl(fd, request, arg) == 0 ? 0 : errno;
#else
    (void)fd;
    (void)request;
    (void)arg;
    return ENOTTY;
#endif
}

Low_Latency_Result Request_Low_Latency(int fd, const Serial_Ioctl& call) {
    Low_Latency_Result result;
#if defined(__linux__)
    auto refused = [&result](int error) {
        result.Error = error;
        if (error == ENOTTY || error == EINVAL || error == EOPNOTSUPP)
            result.Outcome = Low_Latency_Outcome::Not_Supported;
        else if (error == EPERM || error == EACCES)
            result.Outcome = Low_Latency_Outcome::Not_Permitted;
        else
            result.Outcome = Low_Latency_Outcome::Failed;
        return result;
    };
    serial_struct serial{};
    // The driver's settings are read first because TIOCSSERIAL writes the whole structure; all
    // fields but the flag go back as read.
    if (const int error = call(fd, TIOCGSERIAL, &serial); error != 0) return refused(error);
    // Kept apart from Set so that closing does not turn off a flag that was on before.
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
        result.Outcome = Low_Latency_Outcome::Already_On;
        return result;
    }
    serial.flags |= ASYNC_LOW_LATENCY;
    if (const int error = call(fd, TIOCSSERIAL, &serial); error != 0) return refused(error);
    result.Outcome = Low_Latency_Outcome::Set;
#else
    (void)fd;
    (void)call;
#endif
    return result;
}

void Restore_Low_Latency(int fd, const Serial_Ioctl& call, const Low_Latency_Result& result) {
#if defined(__linux__)
    if (result.Outcome != Low_Latency_Outcome::Set) return;
    serial_struct serial{};
    // Reads the settings afresh, so changes made to other fields since the open survive; nothing
    // is written if the flag is already off.
    if (call(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) == 0) return;
    serial.flags &= ~ASYNC_LOW_LATENCY;
    call(fd, TIOCSSERIAL, &serial);
#else
    (void)fd;
    (void)call;
    (void)result;
#endif
}

std::string Low_Latency_Text(const Low_Latency_Result& result) {
    switch (result.Outcome) {
    case Low_Latency_Outcome::Set:
        return "low latency on";
    case Low_Latency_Outcome::Already_On:
        return "low latency was already on";
    case Low_Latency_Outcome::Not_Supported:
        return "no low-latency mode on this device";
    case Low_Latency_Outcome::Not_Permitted:
        return "low latency refused by the driver (no permission)";
    case Low_Latency_Outcome::Failed:
        return std::string("low latency request failed: ") + std::strerror(result.Error);
    case Low_Latency_Outcome::Not_Linux:
        break;
    }
    return "no low-latency request on this system";
}

void Found_Line_Settings::Keep(int fd) {
#ifndef _WIN32
    // Forgets earlier settings first, so a failed read cannot leave another line's settings to be
    // put back.
    Settings_.reset();
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) Settings_ = tio;
#else
    (void)fd;
#endif
}

void Found_Line_Settings::Put_Back(int fd) {
#ifndef _WIN32
    // TCSANOW applies them at once, without waiting for pending output; the reset below makes a
    // second call do nothing.
    if (Settings_) ::tcsetattr(fd, TCSANOW, &*Settings_);
    Settings_.reset();
#else
    (void)fd;
#endif
}

bool Found_Line_Settings::Kept() const {
#ifndef _WIN32
    return Settings_.has_value();
#else
    return false;
#endif
}

int Use_Reply_Lines(int fd) {
#if defined(__linux__)
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return errno;
    tio.c_lflag |= ICANON;
    // With ECHO on, the tty would send each reply back to the board; with ISIG on, a received byte
    // 3 could raise an interrupt.
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    // The carriage return has to arrive unchanged: ICRNL would turn it into LF and IGNCR would
    // drop it before it could end a line.
    tio.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IGNCR | INLCR | IUCLC);
    // CR ends a line (LF always does); the editing characters are switched off
    // so that no received byte is taken as one.
    tio.c_cc[VEOL] = '\r';
    tio.c_cc[VEOL2] = _POSIX_VDISABLE;
    tio.c_cc[VEOF] = _POSIX_VDISABLE;
    tio.c_cc[VERASE] = _POSIX_VDISABLE;
    tio.c_cc[VKILL] = _POSIX_VDISABLE;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0 ? 0 : errno;
#else
    (void)fd;
    return 0;
#endif
}

} // namespace orvane
