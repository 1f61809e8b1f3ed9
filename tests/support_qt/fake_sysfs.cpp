/*
 * Builds a folder tree shaped like the parts of sysfs that describe serial ports. Add_Usb and
 * Add_Builtin create the device folders, then both go through Add_Tty, which adds the tty entry
 * and links it with class/tty. Use makes the tree known through an environment variable that the
 * destructor clears; the files stay for the owner of the root folder to delete.
 */
#include "fake_sysfs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvane::testing {

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text << "\n";
}

// "136:3": the device number of a node, as sysfs writes it.
std::string Number_Of(const std::string& device) {
    struct stat st {};
    // A node that can't be examined gets "0:0" instead of stopping the test.
    if (::stat(device.c_str(), &st) != 0) return "0:0";
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

// The tty below `parent` (the device that owns it), and its class entry.
void Add_Tty(const fs::path& root, const fs::path& parent, const std::string& tty,
             const std::string& device) {
    const fs::path entry = parent / "tty" / tty;
    fs::create_directories(entry);
    Write(entry / "dev", Number_Of(device));
    // The link is relative, counted from the entry that holds it: from parent/tty/ttyUSB0 it reads
    // "../..".
    fs::create_directory_symlink(fs::relative(parent, entry), entry / "device");
    fs::create_directories(root / "class" / "tty");
    fs::create_directory_symlink(fs::relative(entry, root / "class" / "tty"),
                                 root / "class" / "tty" / tty);
}

} // namespace

Fake_Sysfs::Fake_Sysfs(std::string root) : Root_(std::move(root)) {
    fs::create_directories(fs::path(Root_) / "class" / "tty");
}

Fake_Sysfs::~Fake_Sysfs() {
    if (Used_) ::unsetenv("ORVANE_SYSFS_ROOT");
}

void Fake_Sysfs::Add_Usb(const std::string& tty, const std::string& device,
                         const Fake_Adapter& adapter) {
    // The number only grows, so an adapter removed and added again gets fresh folders, and its
    // links don't meet the old ones.
    const std::string n = std::to_string(++Devices_);
    // devices/pci0000:00/usb1/1-N (the USB device) / 1-N:1.0 (its interface)
    // / ttyUSBx (the port) / tty/ttyUSBx.
    const fs::path usb = fs::path(Root_) / "devices" / "pci0000:00" / "usb1" / ("1-" + n);
    const fs::path port = usb / ("1-" + n + ":1.0") / tty;
    fs::create_directories(port);
    Write(usb / "idVendor", adapter.Vendor_Id);
    Write(usb / "idProduct", adapter.Product_Id);
    // Without a serial number there is no file at all, rather than an empty one.
    if (!adapter.Serial.empty()) Write(usb / "serial", adapter.Serial);
    Write(usb / "manufacturer", adapter.Manufacturer);
    Write(usb / "product", adapter.Product);
    Write(usb / ("1-" + n + ":1.0") / "bInterfaceClass", "ff");
    Add_Tty(Root_, port, tty, device);
}

void Fake_Sysfs::Add_Builtin(const std::string& tty, const std::string& device) {
    const fs::path port = fs::path(Root_) / "devices" / "platform" / "serial8250" / tty;
    fs::create_directories(port);
    Add_Tty(Root_, port, tty, device);
}

void Fake_Sysfs::Remove(const std::string& tty) {
    std::error_code ignored;
    // Removes only the link in class/tty; the device folders stay.
    fs::remove(fs::path(Root_) / "class" / "tty" / tty, ignored);
}

void Fake_Sysfs::Use() {
    ::setenv("ORVANE_SYSFS_ROOT", Root_.c_str(), 1);
    Used_ = true;
}

} // namespace orvane::testing
