#include "qtport/qt_serial_port.h"

#include "base/exchange_path.h"
#include "qtport/device_holder.h"
#include "qtport/serial_paths.h"

#include <QSerialPort>
#include <QStringList>

#include <cerrno>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

using serial_paths::Valid_Slot;
#ifndef Q_OS_WIN
using serial_paths::Resolved_Path;
#endif

namespace {

// "38400,N,8,1": baud, parity letter, data bits, stop bits.
struct Line_Settings {
    qint32 Baud = 38400;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::DataBits Data_Bits = QSerialPort::Data8;
    QSerialPort::StopBits Stop_Bits = QSerialPort::OneStop;
};

bool Parse_Settings(const std::string& text, Line_Settings& out) {
    const QStringList parts = QString::fromStdString(text).split(',');
    if (parts.size() != 4) return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0) return false;
    out.Baud = baud;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == "N")
        out.Parity = QSerialPort::NoParity;
    else if (parity == "E")
        out.Parity = QSerialPort::EvenParity;
    else if (parity == "O")
        out.Parity = QSerialPort::OddParity;
    else if (parity == "M")
        out.Parity = QSerialPort::MarkParity;
    else if (parity == "S")
        out.Parity = QSerialPort::SpaceParity;
    else
        return false;
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8) return false;
    out.Data_Bits = static_cast<QSerialPort::DataBits>(bits);
    const QString stop = parts[3].trimmed();
    if (stop == "1")
        out.Stop_Bits = QSerialPort::OneStop;
    else if (stop == "1.5")
        out.Stop_Bits = QSerialPort::OneAndHalfStop;
    else if (stop == "2")
        out.Stop_Bits = QSerialPort::TwoStop;
    else
        return false;
    return true;
}

#ifndef Q_OS_WIN
bool Permission_Denied(const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}
#endif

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
    if (!Valid_Slot(slot)) {
        reason = "There is no COM-" + std::to_string(slot) + ".";
        return false;
    }
    if (Detected_.empty() && Mapped_.count(slot) == 0) Detect_Devices();
    std::string why;
    const auto mapped = Mapped_.find(slot);
    const std::string path =
        mapped != Mapped_.end() ? Mapped_Device(mapped->second, &why) : Describe(slot);
    if (path.empty()) {
        reason = why.empty() ? "No serial device is assigned to COM-" + std::to_string(slot) + "."
                             : "COM-" + std::to_string(slot) + ": " + why + ".";
        return false;
    }
    Line_Settings line;
    if (!Parse_Settings(settings, line)) {
        reason = "Bad port settings \"" + settings + "\".";
        return false;
    }
#ifdef Q_OS_WIN
    const std::string device = path;
#else
    // Every spelling of the device is the device: QSerialPort names its lock
    // file after this path.
    const std::string device = Resolved_Path(path);
    if (!Claim_Device(device, reason)) return false;
#endif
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
#ifdef Q_OS_WIN
            // Windows refuses a port another program has open as "access denied".
            Failure_ = Open_Failure::In_Use;
            reason.clear();
#else
            if (Permission_Denied(device)) {
                reason += "\n" + std::string(Dialout_Hint);
            } else {
                // We may open it: another program's lock file (or its
                // exclusive open) keeps it.
                Failure_ = Open_Failure::In_Use;
                reason = Device_Holder(device);
            }
#endif
        }
        Port_->clearError();
        Release_Device();
        return false;
    }
    const bool configured = Port_->setBaudRate(line.Baud) && Port_->setDataBits(line.Data_Bits) &&
                            Port_->setParity(line.Parity) && Port_->setStopBits(line.Stop_Bits) &&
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
#ifdef Q_OS_WIN
    (void)device;
    (void)reason;
    return true;
#else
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
#endif
}

void Qt_Serial_Port::Release_Device() {
#ifndef Q_OS_WIN
    if (Lock_Fd_ >= 0) {
        Found_Settings_.Put_Back(Lock_Fd_);
        ::close(Lock_Fd_);
    }
    Lock_Fd_ = -1;
#endif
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

bool Qt_Serial_Port::Is_Open() const {
    return Port_ && Port_->isOpen();
}

ORVANE_EXCHANGE_PATH bool Qt_Serial_Port::Write(const std::string& text) {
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

ORVANE_EXCHANGE_PATH void Qt_Serial_Port::Read_All_Into(std::string& text) {
    if (Port_ && Qt_Input_) {
        text += Read_All();
        return;
    }
    // What Take_Input read; Taken_ keeps its room for the next reply.
    text += Taken_;
    Taken_.clear();
}

ORVANE_EXCHANGE_PATH void Qt_Serial_Port::Take_Input() {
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
