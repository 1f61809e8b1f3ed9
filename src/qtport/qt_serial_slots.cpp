// The COM slots of the serial port: devices mapped to a slot (--com), the
// system's serial devices found by a scan and the slot each is given.
#include "qtport/qt_serial_port.h"

#include "qtport/com_ports.h"
#include "qtport/serial_paths.h"
#include "qtport/usb_adapters.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

using serial_paths::Slot_Count;
using serial_paths::Valid_Slot;

// On Windows a COM name is asked of com_ports; any other path is looked up as a file.
// QFileInfo::exists follows symbolic links, so a link whose device has gone counts as absent.
bool serial_paths::Device_Present(const std::string& path) {
#ifdef Q_OS_WIN
    if (com_ports::Port_Number(path) > 0) return com_ports::Exists(path);
#endif
    return QFileInfo::exists(QString::fromStdString(path));
}

#ifndef Q_OS_WIN
// Follows symbolic links to the real node, so that two spellings of one device compare equal: a
// by-id link and /dev/ttyUSB0 both give /dev/ttyUSB0. A path that can't be resolved comes back
// unchanged rather than empty.
std::string serial_paths::Resolved_Path(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved(real);
    // realpath allocated this buffer with malloc, so it goes back through free once the string has
    // its copy.
    std::free(real);
    return resolved;
}
using serial_paths::Resolved_Path;
#endif

namespace {

#ifndef Q_OS_WIN
// The system's serial ports. QSerialPortInfo asks libudev on Linux, which is
// not made for several threads at once: boards on threads of their own
// (orvane-cli produce) take turns.
QList<QSerialPortInfo> Available_Ports() {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    return QSerialPortInfo::availablePorts();
}

bool Is_Usb_Tty_Name(const QString& name) {
    return name.startsWith("ttyUSB") || name.startsWith("ttyACM");
}

// Whether the path names a terminal device that is there now. A device we may
// not open (no permission, busy) still counts: opening it will say why.
bool Is_Tty_Path(const std::string& path) {
    // stat follows links, so a by-id link to a tty passes, while a plain file or a directory is
    // refused before anything is opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the tty from
    // becoming this process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EBUSY || errno == EPERM;
    const bool tty = ::isatty(fd) != 0;
    ::close(fd);
    return tty;
}

// The serial ports the system knows, with their by-id names; the USB serial
// adapters sysfs shows are among them, marked as such.
std::vector<Found_Device> System_Serial_Devices() {
    const std::map<std::string, std::string> by_id = By_Id_Links("/dev/serial/by-id");
    std::vector<Found_Device> found;
    // Resolved paths, so the lookup in add matches whatever spelling a port is listed under.
    std::set<std::string> usb;
    for (const Usb_Adapter& adapter : Usb_Serial_Adapters())
        usb.insert(Resolved_Path(adapter.Device));
    std::set<std::string> listed;
    // Adds a device once, judged by its resolved path; the first spelling seen is the one kept in
    // Path. The system's list goes first, so the loop over usb adds just the adapters that list
    // left out.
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

#endif

} // namespace

// A second mapping of the same slot replaces the first. The device isn't looked for here, so a
// path that doesn't exist yet is accepted, and Detected_ stays as the last scan left it.
bool Qt_Serial_Port::Map_Slot(int slot, const std::string& path) {
    if (!Valid_Slot(slot) || path.empty()) return false;
    Mapped_[slot] = path;
    return true;
}

// Compares the text exactly, without resolving links or looking up USB names. Mapped slots are
// searched first, and a detected device whose slot has since been mapped is passed over, because
// the mapping hides it.
int Qt_Serial_Port::Slot_Of(const std::string& path) const {
    for (const auto& [slot, mapped] : Mapped_)
        if (mapped == path) return slot;
    for (const auto& [slot, detected] : Detected_)
        if (detected == path && Mapped_.count(slot) == 0) return slot;
    return 0;
}

// Scans first, so the answer fits the devices present now. Example: with slot 1 mapped, slot 2
// remembered for an absent device and nothing else known, the first pass answers 3; if 3 to 8 are
// taken as well, the second pass answers 2.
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
    // Slot_Of may also answer from the last scan; that isn't enough here, since the caller needs
    // the path itself mapped.
    if (const int mapped = Slot_Of(path); mapped != 0 && Mapped_.count(mapped) != 0) return mapped;
    if (!Memory_) Memory_ = std::make_unique<Slot_Memory>();
    const std::map<int, std::string>& remembered = Memory_->Remembered();
    // Remembered slots are compared with the by-id name where the device has one, else with the
    // path as given.
    std::string key = path;
#ifndef Q_OS_WIN
    const std::map<std::string, std::string> by_id = By_Id_Links("/dev/serial/by-id");
    if (const auto link = by_id.find(Resolved_Path(path)); link != by_id.end()) key = link->second;
#endif
    // Each later pass runs only while slot is still 0. Example: with 1 to 3 mapped and 4 to 8
    // remembered for other devices, the first two passes find nothing and the third gives 4.
    int slot = 0;
    for (const auto& [n, device] : remembered)
        if (device == key && Mapped_.count(n) == 0) slot = n;
    for (int n = 1; n <= Slot_Count && slot == 0; ++n)
        if (Mapped_.count(n) == 0 && remembered.count(n) == 0) slot = n;
    for (int n = 1; n <= Slot_Count && slot == 0; ++n)
        if (Mapped_.count(n) == 0) slot = n;
    // Reached when all eight slots are mapped: the mapping of slot 8 is then replaced.
    if (slot == 0) slot = Slot_Count;
    Map_Slot(slot, path);
    return slot;
}

// Takes effect at the next scan: devices already detected keep their slots until Detect_Devices
// runs again.
void Qt_Serial_Port::Use_Devices(Device_Lister lister, const std::string& memory_path) {
    Lister_ = std::move(lister);
    Memory_ = std::make_unique<Slot_Memory>(memory_path);
}

// Rebuilds both detected maps from nothing. Slots stay steady between scans through Memory_, which
// outlives them, and not through the old contents of Detected_.
void Qt_Serial_Port::Detect_Devices() {
    Detected_.clear();
    Detected_By_Id_.clear();
#ifdef Q_OS_WIN
    // On Windows a slot is its COM port; nothing to detect.
#else
    if (!Lister_) Lister_ = System_Serial_Devices;
    if (!Memory_) Memory_ = std::make_unique<Slot_Memory>();
    std::vector<Found_Device> usb, rest;
    // Slots with a mapping, passed to Assign along with the devices.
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
    // Plain text order of the whole path: ttyACM0 sorts before ttyUSB0, and ttyUSB10 before
    // ttyUSB2.
    auto by_name = [](const Found_Device& a, const Found_Device& b) { return a.Path < b.Path; };
    std::sort(usb.begin(), usb.end(), by_name);
    std::sort(rest.begin(), rest.end(), by_name);
    // From here usb holds both groups, adapters first; Assign gets them in this order, and the
    // by-id lookup below searches them all.
    usb.insert(usb.end(), rest.begin(), rest.end());
    Detected_ = Memory_->Assign(usb, reserved);
    for (const auto& [slot, path] : Detected_)
        for (const Found_Device& device : usb)
            if (device.Path == path && !device.By_Id.empty()) Detected_By_Id_[slot] = device.By_Id;
#endif
}

// Answers from the last scan. A mapped slot gives an empty name even if a device was detected
// there, because the mapping takes precedence.
std::string Qt_Serial_Port::Stable_Name(int slot) const {
    const auto it = Detected_By_Id_.find(slot);
    return it == Detected_By_Id_.end() || Mapped_.count(slot) != 0 ? std::string{} : it->second;
}

std::vector<std::string> Qt_Serial_Port::Unplaced_Devices() const {
#ifdef Q_OS_WIN
    std::vector<std::string> beyond;
    for (const std::string& port : com_ports::Available())
        if (com_ports::Port_Number(port) > Slot_Count && Slot_Of(port) == 0) beyond.push_back(port);
    return beyond;
#else
    // Memory_ is created on first use, so before any scan or placement there is nothing to report.
    return Memory_ ? Memory_->Unplaced() : std::vector<std::string>{};
#endif
}

// Checks the slot, then its device, then the settings, and the first failure sets the reason. It
// doesn't scan, so an unmapped slot is answered from the last Detect_Devices.
bool Qt_Serial_Port::Port_Of_Slot(int slot, const std::string& settings, std::string& port,
                                  Line_Settings& line, std::string& reason) {
    if (!Valid_Slot(slot)) {
        reason = "There is no COM-" + std::to_string(slot) + ".";
        return false;
    }
    std::string why;
    const auto mapped = Mapped_.find(slot);
    // A mapped slot goes to Mapped_Device directly instead of through Describe, which would drop
    // the explanation for a USB adapter that wasn't found.
    port = mapped != Mapped_.end() ? Mapped_Device(mapped->second, &why) : Describe(slot);
    if (port.empty()) {
        reason = why.empty() ? "No serial device is assigned to COM-" + std::to_string(slot) + "."
                             : "COM-" + std::to_string(slot) + ": " + why + ".";
        return false;
    }
    if (!Parse_Line_Settings(settings, line)) {
        reason = "Bad port settings \"" + settings + "\".";
        return false;
    }
    return true;
}

// A USB name is looked up again at each call, so the slot follows the adapter when it comes back
// under another node. A plain path is returned as it is, whether or not the device is there.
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

// Doesn't scan: an unmapped slot on Linux gives what the last Detect_Devices found, which may have
// been unplugged since.
std::string Qt_Serial_Port::Describe(int slot) {
    if (!Valid_Slot(slot)) return {};
    if (auto it = Mapped_.find(slot); it != Mapped_.end()) return Mapped_Device(it->second);
#ifdef Q_OS_WIN
    return com_ports::Slot_Port(slot);
#else
    if (auto it = Detected_.find(slot); it != Detected_.end()) return it->second;
    return {};
#endif
}

std::string Qt_Serial_Port::Latency_Advice(int slot) {
#ifdef Q_OS_WIN
    (void)slot;
    // The program can't set an FTDI adapter's timer on Windows: its driver
    // keeps it, 16 ms unless a person changes it.
    return "Set the adapter's \"Latency Timer\" to 1 ms: Device Manager, Ports (COM & LPT), "
           "the port's Properties, Port Settings, Advanced; then open the port again.";
#else
    // The program asks for low latency itself; a driver that refused it
    // (no permission) or has no such mode keeps its timer.
    std::string name = Describe(slot);
    // Leaves the bare device name, /dev/ttyUSB0 becoming ttyUSB0, as the sysfs path below needs.
    // Other names, and a slot with no device, get the general sentence.
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.rfind("ttyUSB", 0) == 0)
        return "Set its latency timer to 1 ms, as root: echo 1 > /sys/bus/usb-serial/devices/" +
               name + "/latency_timer; then open the port again.";
    return "Set the USB adapter's latency timer to 1 ms in its driver's settings.";
#endif
}

// Slots 2 to 8 rely on the scan made for slot 1, so a caller going through the slots must begin
// there to see new devices. Is_Tty_Path still checks the node at each call, so a device unplugged
// since the scan answers false.
bool Qt_Serial_Port::Exists(int slot) {
    if (!Valid_Slot(slot)) return false;
    if (slot == 1) Detect_Devices(); // a scan starts at 1: look again
#ifdef Q_OS_WIN
    const std::string port = Describe(slot);
    return !port.empty() && com_ports::Exists(port);
#else
    const std::string path = Describe(slot);
    return !path.empty() && Is_Tty_Path(path);
#endif
}

} // namespace orvane
