/*
 * On Linux, Scan_Sysfs joins two views of a device: a tty entry in sysfs leads up to the USB
 * device's attributes, and the entry's device number leads to its node in /dev. The full list, the
 * lookup by path and the choice by name all rest on that scan; on Windows com_ports supplies the
 * adapters instead. No result is kept here between calls, so a device plugged in later appears at
 * the next call.
 */
#include "qtport/usb_adapters.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include "qtport/com_ports.h"
#endif

#ifdef __linux__
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

namespace {

#ifdef __linux__

// The first line of a small sysfs attribute, or empty.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // A file that can't be opened leaves the line empty, so an adapter without a serial number
    // just gets an empty Serial.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The USB device a tty's device hangs below: the nearest folder up from it
// with an idVendor, within sysfs.
std::optional<fs::path> Usb_Device_Folder(const fs::path& tty, const fs::path& root) {
    std::error_code error;
    fs::path at = fs::canonical(tty / "device", error);
    if (error) return std::nullopt;
    const fs::path top = fs::canonical(root, error);
    if (error) return std::nullopt;
    // Both paths are canonical, so the comparison with top holds even when root is itself a link.
    // An adapter's tty often hangs below an interface folder such as 1-2:1.0, which has no
    // idVendor; the walk then goes on up to 1-2.
    for (; at.has_relative_path() && at != top; at = at.parent_path()) {
        if (fs::exists(at / "idVendor", error) && fs::exists(at / "idProduct", error)) return at;
        if (at.parent_path() == at) break;
    }
    return std::nullopt;
}

// "188:0" -> the device number; 0 for anything else.
dev_t Device_Number(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return 0;
    char* end = nullptr;
    const unsigned long major_part = std::strtoul(text.c_str(), &end, 10);
    // In "188:0" the colon is at index 3 and strtoul must stop exactly there; "188x:0" stops one
    // character early and gives 0.
    if (end != text.c_str() + colon) return 0;
    const unsigned long minor_part = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0') return 0;
    return makedev(static_cast<unsigned>(major_part), static_cast<unsigned>(minor_part));
}

bool Is_Node_Of(const fs::path& path, dev_t number) {
    struct stat st {};
    // st_rdev is the number the node stands for, while st_dev belongs to the file system holding
    // it. Block devices are numbered separately, hence the S_ISCHR test.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == number;
}

// The device node with that number: /dev/NAME where it is, else whichever
// node in /dev or /dev/pts has it (a node udev named otherwise).
std::string Node_Of(const std::string& name, dev_t number) {
    if (Is_Node_Of(fs::path("/dev") / name, number)) return "/dev/" + name;
    for (const char* folder : {"/dev", "/dev/pts"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (Is_Node_Of(entry.path(), number)) return entry.path().string();
    }
    return {};
}

// Keeps the device number beside the adapter, so that Usb_Adapter_Of can match on it without
// another stat of each node.
struct Found_Adapter {
    Usb_Adapter Adapter;
    dev_t Number = 0;
};

std::vector<Found_Adapter> Scan_Sysfs() {
    std::vector<Found_Adapter> found;
    const fs::path root = Sysfs_Root();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "class" / "tty", error)) {
        const std::optional<fs::path> usb = Usb_Device_Folder(entry.path(), root);
        if (!usb) continue;
        Found_Adapter f;
        f.Number = Device_Number(Attribute(entry.path() / "dev"));
        if (f.Number == 0) continue;
        Usb_Adapter& a = f.Adapter;
        a.Device = Node_Of(entry.path().filename().string(), f.Number);
        if (a.Device.empty()) continue;
        a.Vendor_Id = Attribute(*usb / "idVendor");
        a.Product_Id = Attribute(*usb / "idProduct");
        a.Serial = Attribute(*usb / "serial");
        a.Manufacturer = Attribute(*usb / "manufacturer");
        a.Product = Attribute(*usb / "product");
        found.push_back(std::move(f));
    }
    // Directory order is unspecified, so sorting gives repeated scans the same order. It goes by
    // text: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(found.begin(), found.end(), [](const Found_Adapter& x, const Found_Adapter& y) {
        return x.Adapter.Device < y.Adapter.Device;
    });
    return found;
}

#endif

} // namespace

std::string Sysfs_Root() {
    const char* root = std::getenv("ORVANE_SYSFS_ROOT");
    return root && *root ? std::string(root) : std::string("/sys");
}

std::vector<Usb_Adapter> Usb_Serial_Adapters() {
    std::vector<Usb_Adapter> adapters;
#ifdef __linux__
    for (Found_Adapter& f : Scan_Sysfs())
        adapters.push_back(std::move(f.Adapter));
#elif defined(_WIN32)
    adapters = com_ports::Usb_Adapters();
#endif
    return adapters;
}

std::optional<Usb_Adapter> Usb_Adapter_Of(const std::string& device) {
#ifdef __linux__
    struct stat st {};
    // stat follows links, so a by-id link and /dev/ttyUSB0 yield the same number and no names need
    // comparing.
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
    for (Found_Adapter& f : Scan_Sysfs())
        if (f.Number == st.st_rdev) return std::move(f.Adapter);
#elif defined(_WIN32)
    // Windows ports are matched by name, in the form Port_Name gives.
    const std::string port = com_ports::Port_Name(device);
    for (Usb_Adapter& adapter : com_ports::Usb_Adapters())
        if (adapter.Device == port) return std::move(adapter);
#else
    (void)device;
#endif
    return std::nullopt;
}

std::string Usb_Device(const std::string& name, std::string& error) {
    Usb_Adapter found;
    if (!Pick_Adapter(name, Usb_Serial_Adapters(), found, error)) return {};
    return found.Device;
}

} // namespace orvane
