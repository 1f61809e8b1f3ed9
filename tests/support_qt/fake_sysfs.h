#pragma once
// A sysfs tree of a test's own, laid out as Linux lays out USB serial adapters
// (class/tty/NAME -> the adapter's tty below its USB device, which has
// idVendor, idProduct, serial, manufacturer and product), whose tty entries
// lead to simulated boards: each entry's "dev" holds the device number of a
// pseudo-terminal. ORVANE_SYSFS_ROOT names it for the program.
//
//   Fake_Sysfs sysfs(dir.File("sys"));
//   sysfs.Add_Usb("ttyUSB0", sim.Path(), {"0403", "6001", "A50285BI", "FTDI", "FT232R USB UART"});
//   sysfs.Use();   // setenv ORVANE_SYSFS_ROOT for this process and its children

#include <string>

namespace orvane::testing {

struct Fake_Adapter {
    std::string Vendor_Id, Product_Id, Serial, Manufacturer, Product;
};

class Fake_Sysfs {
  public:
    explicit Fake_Sysfs(std::string root);
    ~Fake_Sysfs(); // ORVANE_SYSFS_ROOT is unset again if Use() set it
    Fake_Sysfs(const Fake_Sysfs&) = delete;
    Fake_Sysfs& operator=(const Fake_Sysfs&) = delete;

    const std::string& Root() const { return Root_; }
    // A USB serial adapter named `tty` whose device is the node `device`.
    void Add_Usb(const std::string& tty, const std::string& device, const Fake_Adapter& adapter);
    // A built-in serial port (no USB device above it) whose device is `device`.
    void Add_Builtin(const std::string& tty, const std::string& device);
    // The adapter is unplugged: its tty entry goes.
    void Remove(const std::string& tty);
    void Use();

  private:
    std::string Root_;
    int Devices_ = 0;
    bool Used_ = false;
};

} // namespace orvane::testing
