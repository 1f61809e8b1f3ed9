#pragma once
// COM slots that stay put on Linux. A scan finds the serial devices in an order
// that changes as adapters come and go, so each slot remembers the device it
// had, by its /dev/serial/by-id name where it has one (else its path), in a
// small file of the program's own. A remembered device gets its slot back
// whenever it is there, and no other device is given that slot, present or
// not: the remembered one could come back.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// A serial device a scan found.
struct Found_Device {
    std::string Path;  // the device itself: /dev/ttyUSB0
    std::string By_Id; // its /dev/serial/by-id link, or empty
    bool Usb = false;  // a USB serial adapter, as sysfs shows it
    // What a slot remembers it by.
    const std::string& Key() const { return By_Id.empty() ? Path : By_Id; }
};

// The links in a by-id folder, by the device each points at: for each
// resolved device path, the link's own path.
std::map<std::string, std::string> By_Id_Links(const std::string& folder);

class Slot_Memory {
  public:
    // The store: $XDG_CONFIG_HOME/orvane/com-slots (default ~/.config/...).
    static std::string Default_Path();

    explicit Slot_Memory(std::string path = Default_Path());

    // Places the found devices (in scan order) in slots 1..8, skipping the
    // slots in `reserved` (given by --com): a remembered device in its own
    // slot, a new one in the lowest slot that nobody has and nobody is
    // remembered for, which it then keeps. A remembered device whose slot is
    // reserved gets a free slot for now without losing its own. A device left
    // without a slot (all eight remembered for others) is in Unplaced().
    // Answers slot -> device path; the store is written when it changed.
    std::map<int, std::string> Assign(const std::vector<Found_Device>& found,
                                      const std::set<int>& reserved);

    // Slot -> key of the devices remembered.
    const std::map<int, std::string>& Remembered() const { return Slots_; }
    // The found devices the last Assign could not place.
    const std::vector<std::string>& Unplaced() const { return Unplaced_; }
    const std::string& Path() const { return Path_; }

  private:
    void Load();
    void Save() const;

    std::string Path_;
    std::map<int, std::string> Slots_;
    std::vector<std::string> Unplaced_;
};

} // namespace orvane
