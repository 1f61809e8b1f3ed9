// The serial port on Linux and other POSIX systems: QSerialPort on the tty,
// locked with flock, tuned for low latency and whole reply lines, read
// straight from its descriptor. Windows has a port of its own
// (win_serial_port.cpp).
#include "qtport/qt_serial_port.h"

#ifndef _WIN32

#include "qtport/device_holder.h"
#include "qtport/line_settings.h"
#include "qtport/serial_paths.h"

#include <QSerialPort>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

using serial_paths::Resolved_Path;

namespace {

QSerialPort::Parity Qt_Parity(Line_Settings::Parity parity) {
    switch (parity) {
    case Line_Settings::Parity::Even:
        return QSerialPort::EvenParity;
    case Line_Settings::Parity::Odd:
        return QSerialPort::OddParity;
    case Line_Settings::Parity::Mark:
        return QSerialPort::MarkParity;
    case Line_Settings::Parity::Space:
        return QSerialPort::SpaceParity;
    case Line_Settings::Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits Qt_Stop_Bits(Line_Settings::Stop_Bits stop) {
    switch (stop) {
    case Line_Settings::Stop_Bits::One_And_Half:
        return QSerialPort::OneAndHalfStop;
    case Line_Settings::Stop_Bits::Two:
        return QSerialPort::TwoStop;
    case Line_Settings::Stop_Bits::One:
        break;
    }
    return QSerialPort::OneStop;
}

bool Permission_Denied(const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

} // namespace

const char* const Dialout_Hint =
    "Add your user to the dialout group: sudo usermod -aG dialout $USER, then log in again.";

// ---------------------------------------------------------------------------
// Qt_Serial_Port

Qt_Serial_Port::Qt_Serial_Port(QObject* parent) : QObject(parent) {}

Qt_Serial_Port::~Qt_Serial_Port() {
    if (Port_ && Port_->isOpen()) Port_->close();
    Release_Device();
}

bool Qt_Serial_Port::Open(int slot, const std::string& settings, std::string& reason) {
    reason.clear();
    Close();
    Failure_ = Open_Failure::Other;
    if (Detected_.empty() && Mapped_.count(slot) == 0) Detect_Devices();
    std::string path;
    Line_Settings line;
    if (!Port_Of_Slot(slot, settings, path, line, reason)) return false;
    // Every spelling of the device is the device: QSerialPort names its lock
    // file after this path.
    const std::string device = Resolved_Path(path);
    if (!Claim_Device(device, reason)) return false;
    if (!Port_) {
        Port_ = std::make_unique<QSerialPort>();
        connect(Port_.get(), &QSerialPort::readyRead, this, &Qt_Serial_Port::On_Ready_Read);
        connect(Port_.get(), &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError error) { On_Error(static_cast<int>(error)); });
    }
    Port_->setPortName(QString::fromStdString(device));
    Opening_ = true;
    const bool opened = Port_->open(QIODevice::ReadWrite);
    Opening_ = false;
    if (!opened) {
        reason = path + ": " + Port_->errorString().toStdString();
        if (Port_->error() == QSerialPort::PermissionError) {
            if (Permission_Denied(device)) {
                reason += "\n" + std::string(Dialout_Hint);
            } else {
                // We may open it: another program's lock file (or its
                // exclusive open) keeps it.
                Failure_ = Open_Failure::In_Use;
                reason = Device_Holder(device);
            }
        }
        Port_->clearError();
        Release_Device();
        return false;
    }
    const bool configured =
        Port_->setBaudRate(line.Baud) &&
        Port_->setDataBits(static_cast<QSerialPort::DataBits>(line.Data_Bits)) &&
        Port_->setParity(Qt_Parity(line.Parity_Bit)) &&
        Port_->setStopBits(Qt_Stop_Bits(line.Stop)) &&
        Port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        reason = path + ": " + Port_->errorString().toStdString();
        Close();
        return false;
    }
    Tune_Open_Port();
    Port_->clearError();
    Failure_ = Open_Failure::None;
    Fd_ = static_cast<int>(Port_->handle());
    return true;
}

bool Qt_Serial_Port::Claim_Device(const std::string& device, std::string& reason) {
    // Before QSerialPort sets the line up: a device another program holds is
    // left exactly as it is.
    struct stat st {};
    if (::stat(device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        Failure_ = Open_Failure::Not_Serial;
        return false;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) {
            // Opened exclusively (TIOCEXCL) by another program.
            Failure_ = Open_Failure::In_Use;
            reason = Device_Holder(device);
            return false;
        }
        return true; // QSerialPort's open says why
    }
    if (::isatty(fd) == 0) {
        ::close(fd);
        Failure_ = Open_Failure::Not_Serial;
        return false;
    }
    // The lock is on the device itself: it holds whatever name another
    // program opens it by, and for root, whom TIOCEXCL does not stop.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        Failure_ = Open_Failure::In_Use;
        reason = Device_Holder(device);
        return false;
    }
    Lock_Fd_ = fd;
    // As the line is now, before QSerialPort sets it up: put back at close.
    Found_Settings_.Keep(fd);
    return true;
}

void Qt_Serial_Port::Release_Device() {
    if (Lock_Fd_ >= 0) {
        Found_Settings_.Put_Back(Lock_Fd_);
        ::close(Lock_Fd_);
    }
    Lock_Fd_ = -1;
}

void Qt_Serial_Port::Tune_Open_Port() {
    Low_Latency_ = {};
    Reply_Lines_ = false;
#ifdef Q_OS_LINUX
    // Both are requests: a device that refuses them works as it is.
    const int fd = static_cast<int>(Port_->handle());
    Low_Latency_ = Request_Low_Latency(fd, Ioctl_);
    Reply_Lines_ = Use_Reply_Lines(fd) == 0;
#endif
}

void Qt_Serial_Port::Close() {
    Taken_.clear();
    Fd_ = -1;
    Queued_ = false;
    Qt_Input_ = false;
    if (Port_ && Port_->isOpen()) {
#ifdef Q_OS_LINUX
        Restore_Low_Latency(static_cast<int>(Port_->handle()), Ioctl_, Low_Latency_);
#endif
        Low_Latency_ = {};
        Closing_ = true;
        Port_->close();
        Port_->clearError();
        Closing_ = false;
    }
    Release_Device();
}

void* Qt_Serial_Port::Ready_Event() const {
    return nullptr;
}

bool Qt_Serial_Port::Is_Open() const {
    return Port_ && Port_->isOpen();
}

bool Qt_Serial_Port::Write(const std::string& text) {
#ifdef Q_OS_LINUX
    // The descriptor is kept while the port is open: an exchange asks
    // QSerialPort nothing unless it holds output of its own.
    if (Fd_ < 0) return false;
    // Straight to the driver when nothing else waits to go out: QSerialPort's
    // own path arms a write notifier for every command and disarms it after,
    // and each change wakes the event loop once more per exchange.
    std::size_t done = 0;
    if (Queued_ && Port_->bytesToWrite() == 0) Queued_ = false;
    if (!Queued_) {
        while (done < text.size()) {
            const ssize_t n = ::write(Fd_, text.data() + done, text.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        if (done == text.size()) return true;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // The device is gone (the cable was pulled): as a failed write
            // through QSerialPort would, close the port and tell the logic.
            On_Error(QSerialPort::ResourceError);
            return false;
        }
    }
    // The driver's queue is full: QSerialPort keeps the rest and sends it as
    // the queue drains.
    const std::string rest = text.substr(done);
#else
    if (!Is_Open()) return false;
    const std::string& rest = text;
#endif
    const qint64 written = Port_->write(rest.data(), static_cast<qint64>(rest.size()));
    Queued_ = written > 0;
    // Hand the command to the driver now rather than on the next turn of the
    // event loop: every exchange waits for it.
    if (written > 0) Port_->flush();
    return written == static_cast<qint64>(rest.size());
}

std::string Qt_Serial_Port::Read_All() {
    // QSerialPort holds input only after it has said readyRead; until then
    // what came is what Take_Input read.
    if (!Port_ || !Qt_Input_) return std::exchange(Taken_, {});
    Qt_Input_ = false;
    // Straight into the string: a reply is a few characters, and a QByteArray
    // in between would cost an allocation and a copy for each. What QSerialPort
    // read comes first, then what Take_Input read after it.
    std::string data;
    const qint64 waiting = Port_->bytesAvailable();
    if (waiting > 0) {
        data.resize(static_cast<std::size_t>(waiting));
        const qint64 got = Port_->read(data.data(), waiting);
        data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (data.empty()) return std::exchange(Taken_, {});
    data += Taken_;
    Taken_.clear();
    return data;
}

void Qt_Serial_Port::Read_All_Into(std::string& text) {
    if (Port_ && Qt_Input_) {
        text += Read_All();
        return;
    }
    // What Take_Input read; Taken_ keeps its room for the next reply.
    text += Taken_;
    Taken_.clear();
}

void Qt_Serial_Port::Take_Input() {
#ifdef Q_OS_UNIX
    if (Fd_ < 0) return;
    char buffer[512];
    const ssize_t got = ::read(Fd_, buffer, sizeof buffer);
    if (got > 0) {
        Taken_.append(buffer, static_cast<std::size_t>(got));
        if (Handler_) Handler_(Serial_Event::Receive);
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Readable, yet nothing to read: the other end has hung up (the cable was
    // pulled), as QSerialPort would find at its next read.
    On_Error(QSerialPort::ResourceError);
#endif
}

Input_Wait Qt_Serial_Port::Wait_For_Input(int timeout_ms) {
    // Input already there, or a port that is closed: nothing to wait for
    // (Is_Open tells the caller which).
    if (!Taken_.empty() || Qt_Input_ || Fd_ < 0) return Input_Wait::Ready;
    pollfd wanted{Fd_, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (ready <= 0) return Input_Wait::Timed_Out; // EINTR too: the caller looks at its clock
    // Input, or the other end hung up: Take_Input reads it, or closes the port.
    Take_Input();
    return Input_Wait::Ready;
}

void Qt_Serial_Port::Discard_Input() {
    Taken_.clear();
    Qt_Input_ = false;
    if (!Is_Open()) return;
    Port_->readAll();
    // What the driver holds, a line the tty has not handed over yet included.
    Port_->clear(QSerialPort::Input);
}

void Qt_Serial_Port::On_Ready_Read() {
    Qt_Input_ = true;
    if (Handler_) Handler_(Serial_Event::Receive);
}

void Qt_Serial_Port::On_Error(int error) {
    if (error == QSerialPort::NoError || Opening_ || Closing_) return;
    // Close at the first error: after the other end hangs up some QSerialPort
    // versions report the error again and again, as fast as they can, while the
    // port still claims to be open.
    if (Port_ && Port_->isOpen()) {
        Closing_ = true;
        Fd_ = -1;
        Queued_ = false;
        Qt_Input_ = false;
        Port_->close();
        Closing_ = false;
        Release_Device();
    } else {
        return; // already closed: the logic has heard about it
    }
    ++Error_Count_;
    if (Handler_) Handler_(Serial_Event::Error);
}

} // namespace orvane

#endif
