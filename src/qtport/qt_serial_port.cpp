#include "qtport/qt_serial_port.h"

#include "qtport/device_holder.h"
#include "qtport/usb_adapters.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

constexpr int Slot_Count = 8;

bool Valid_Slot(int slot) {
    return slot >= 1 && slot <= Slot_Count;
}

// The system's serial ports. QSerialPortInfo asks libudev on Linux, which is
// not made for several threads at once: boards on threads of their own
// (orvane-cli produce) take turns.
QList<QSerialPortInfo> Available_Ports() {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    return QSerialPortInfo::availablePorts();
}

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

bool Is_Usb_Tty_Name(const QString& name) {
    return name.startsWith("ttyUSB") || name.startsWith("ttyACM");
}

#ifndef Q_OS_WIN
// Whether the path names a terminal device that is there now. A device we may
// not open (no permission, busy) still counts: opening it will say why.
bool Is_Tty_Path(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EBUSY || errno == EPERM;
    const bool tty = ::isatty(fd) != 0;
    ::close(fd);
    return tty;
}

// The device a path leads to, whatever its spelling ("//dev/pts/3") or the
// symlinks on the way: the name its lock file is made from.
std::string Resolved_Path(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The serial ports the system knows, with their by-id names; the USB serial
// adapters sysfs shows are among them, marked as such.
std::vector<Found_Device> System_Serial_Devices() {
    const std::map<std::string, std::string> by_id = By_Id_Links("/dev/serial/by-id");
    std::vector<Found_Device> found;
    std::set<std::string> usb;
    for (const Usb_Adapter& adapter : Usb_Serial_Adapters())
        usb.insert(Resolved_Path(adapter.Device));
    std::set<std::string> listed;
    auto add = [&](const std::string& path) {
        const std::string resolved = Resolved_Path(path);
        if (!listed.insert(resolved).second) return;
        Found_Device device;
        device.Path = path;
        device.Usb = usb.count(resolved) != 0;
        if (const auto link = by_id.find(resolved); link != by_id.end())
            device.By_Id = link->second;
        found.push_back(std::move(device));
    };
    for (const QSerialPortInfo& info : Available_Ports())
        add(info.systemLocation().toStdString());
    for (const std::string& path : usb)
        add(path);
    return found;
}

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

bool Qt_Serial_Port::Map_Slot(int slot, const std::string& path) {
    if (!Valid_Slot(slot) || path.empty()) return false;
    Mapped_[slot] = path;
    return true;
}

int Qt_Serial_Port::Slot_Of(const std::string& path) const {
    for (const auto& [slot, mapped] : Mapped_)
        if (mapped == path) return slot;
    for (const auto& [slot, detected] : Detected_)
        if (detected == path && Mapped_.count(slot) == 0) return slot;
    return 0;
}

int Qt_Serial_Port::First_Free_Slot() {
    Detect_Devices();
    auto taken = [this](int slot) {
        return Mapped_.count(slot) != 0 || Detected_.count(slot) != 0;
    };
    // A slot remembered for a device that is away is the last choice.
    for (int slot = 1; slot <= Slot_Count; ++slot)
        if (!taken(slot) && !(Memory_ && Memory_->Remembered().count(slot) != 0)) return slot;
    for (int slot = 1; slot <= Slot_Count; ++slot)
        if (!taken(slot)) return slot;
    return 0;
}

int Qt_Serial_Port::Place_Named_Device(const std::string& path) {
    if (const int mapped = Slot_Of(path); mapped != 0 && Mapped_.count(mapped) != 0) return mapped;
    if (!Memory_) Memory_ = std::make_unique<Slot_Memory>();
    const std::map<int, std::string>& remembered = Memory_->Remembered();
    std::string key = path;
#ifndef Q_OS_WIN
    const std::map<std::string, std::string> by_id = By_Id_Links("/dev/serial/by-id");
    if (const auto link = by_id.find(Resolved_Path(path)); link != by_id.end()) key = link->second;
#endif
    int slot = 0;
    for (const auto& [n, device] : remembered)
        if (device == key && Mapped_.count(n) == 0) slot = n;
    for (int n = 1; n <= Slot_Count && slot == 0; ++n)
        if (Mapped_.count(n) == 0 && remembered.count(n) == 0) slot = n;
    for (int n = 1; n <= Slot_Count && slot == 0; ++n)
        if (Mapped_.count(n) == 0) slot = n;
    if (slot == 0) slot = Slot_Count;
    Map_Slot(slot, path);
    return slot;
}

void Qt_Serial_Port::Use_Devices(Device_Lister lister, const std::string& memory_path) {
    Lister_ = std::move(lister);
    Memory_ = std::make_unique<Slot_Memory>(memory_path);
}

void Qt_Serial_Port::Detect_Devices() {
    Detected_.clear();
    Detected_By_Id_.clear();
#ifdef Q_OS_WIN
    // On Windows a slot is its COM port; nothing to detect.
#else
    if (!Lister_) Lister_ = System_Serial_Devices;
    if (!Memory_) Memory_ = std::make_unique<Slot_Memory>();
    std::vector<Found_Device> usb, rest;
    std::set<int> reserved;
    for (const auto& entry : Mapped_)
        reserved.insert(entry.first);
    std::vector<std::string> mapped_devices;
    for (const auto& entry : Mapped_)
        mapped_devices.push_back(Is_Usb_Name(entry.second) ? Mapped_Device(entry.second)
                                                           : entry.second);
    for (Found_Device& device : Lister_()) {
        bool mapped = false;
        for (const std::string& taken : mapped_devices)
            mapped = mapped || taken == device.Path || taken == device.By_Id;
        if (mapped) continue;
        const QString name = QFileInfo(QString::fromStdString(device.Path)).fileName();
        (device.Usb || Is_Usb_Tty_Name(name) ? usb : rest).push_back(std::move(device));
    }
    auto by_name = [](const Found_Device& a, const Found_Device& b) { return a.Path < b.Path; };
    std::sort(usb.begin(), usb.end(), by_name);
    std::sort(rest.begin(), rest.end(), by_name);
    usb.insert(usb.end(), rest.begin(), rest.end());
    Detected_ = Memory_->Assign(usb, reserved);
    for (const auto& [slot, path] : Detected_)
        for (const Found_Device& device : usb)
            if (device.Path == path && !device.By_Id.empty()) Detected_By_Id_[slot] = device.By_Id;
#endif
}

std::string Qt_Serial_Port::Stable_Name(int slot) const {
    const auto it = Detected_By_Id_.find(slot);
    return it == Detected_By_Id_.end() || Mapped_.count(slot) != 0 ? std::string{} : it->second;
}

std::vector<std::string> Qt_Serial_Port::Unplaced_Devices() const {
    return Memory_ ? Memory_->Unplaced() : std::vector<std::string>{};
}

std::string Qt_Serial_Port::Mapped_Device(const std::string& mapped, std::string* why) const {
    if (!Is_Usb_Name(mapped)) return mapped;
    std::string error;
    const std::string device = Usb_Device(mapped, error);
    if (why) *why = error;
    return device;
}

std::optional<Usb_Adapter> Qt_Serial_Port::Adapter(int slot) {
    const std::string device = Describe(slot);
    if (device.empty()) return std::nullopt;
    return Usb_Adapter_Of(device);
}

std::string Qt_Serial_Port::Describe(int slot) {
    if (!Valid_Slot(slot)) return {};
    if (auto it = Mapped_.find(slot); it != Mapped_.end()) return Mapped_Device(it->second);
#ifdef Q_OS_WIN
    return "COM" + std::to_string(slot);
#else
    if (auto it = Detected_.find(slot); it != Detected_.end()) return it->second;
    return {};
#endif
}

bool Qt_Serial_Port::Exists(int slot) {
    if (!Valid_Slot(slot)) return false;
    if (slot == 1) Detect_Devices(); // a scan starts at 1: look again
#ifdef Q_OS_WIN
    if (Mapped_.count(slot) == 0) {
        const QString name = QStringLiteral("COM%1").arg(slot);
        for (const QSerialPortInfo& info : Available_Ports())
            if (info.portName() == name) return true;
        return false;
    }
    return true;
#else
    const std::string path = Describe(slot);
    return !path.empty() && Is_Tty_Path(path);
#endif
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

bool Qt_Serial_Port::Write(const std::string& text) {
    if (!Is_Open()) return false;
#ifdef Q_OS_LINUX
    // Straight to the driver when nothing else waits to go out: QSerialPort's
    // own path arms a write notifier for every command and disarms it after,
    // and each change wakes the event loop once more per exchange.
    std::size_t done = 0;
    if (Port_->bytesToWrite() == 0) {
        const int fd = static_cast<int>(Port_->handle());
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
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
    const std::string& rest = text;
#endif
    const qint64 written = Port_->write(rest.data(), static_cast<qint64>(rest.size()));
    // Hand the command to the driver now rather than on the next turn of the
    // event loop: every exchange waits for it.
    if (written > 0) Port_->flush();
    return written == static_cast<qint64>(rest.size());
}

std::string Qt_Serial_Port::Read_All() {
    if (!Port_) return {};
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

int Qt_Serial_Port::Descriptor() const {
    return Fd_;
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

void Qt_Serial_Port::Discard_Input() {
    Taken_.clear();
    if (!Is_Open()) return;
    Port_->readAll();
    // What the driver holds, a line the tty has not handed over yet included.
    Port_->clear(QSerialPort::Input);
}

void Qt_Serial_Port::On_Ready_Read() {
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
