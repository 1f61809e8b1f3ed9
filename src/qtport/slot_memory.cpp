/*
 * Assign matches a scan's devices to slots 1 to 8 in two passes over Slots_, the map that Load
 * fills from the store at construction. Devices with a remembered key claim their own slots first;
 * the rest share what is left, and new keys go into Slots_. Save rewrites the store only after
 * such an addition, and the keys of absent devices stay in it.
 */
#include "qtport/slot_memory.h"

#include "base/atomic_file.h"
#include "base/config_file.h"

#include <filesystem>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr int Slot_Count = 8;

} // namespace

std::map<std::string, std::string> By_Id_Links(const std::string& folder) {
    std::map<std::string, std::string> links;
    std::error_code error;
    // A missing folder sets error at once and gives an empty map. Trouble with a single entry goes
    // to ignored instead, so it doesn't end the walk.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored)) continue;
        const fs::path target = fs::canonical(it->path(), ignored);
        if (ignored) continue; // a dangling link: its device is gone
        links[target.string()] = it->path().string();
    }
    return links;
}

std::string Slot_Memory::Default_Path() {
    const std::string folder = User_Config_Folder();
    return folder.empty() ? std::string() : (fs::path(folder) / "com-slots").string();
}

Slot_Memory::Slot_Memory(std::string path) : Path_(std::move(path)) {
    Load();
}

void Slot_Memory::Load() {
    Slots_.clear();
    std::string text;
    if (Path_.empty() || !Read_Whole_File(Path_, text)) return;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // "N=KEY"; anything else is passed over.
        const std::size_t equals = line.find('=');
        // With the equals sign at index 1 the slot is a single character, and a size of 3 ensures
        // a key: "3=/dev/ttyUSB0" gives slot 3. The heading that Save writes has no equals sign,
        // so it drops out here.
        if (equals != 1 || line.size() < 3) continue;
        const int slot = line[0] - '0';
        if (slot < 1 || slot > Slot_Count) continue;
        Slots_[slot] = line.substr(2);
    }
}

void Slot_Memory::Save() const {
    if (Path_.empty()) return;
    std::string text =
        "# COM slots of ORVANE: the device each slot had, by /dev/serial/by-id name or path\n";
    for (const auto& [slot, key] : Slots_)
        text += std::to_string(slot) + "=" + key + "\n";
    std::error_code ignored;
    fs::create_directories(fs::path(Path_).parent_path(), ignored);
    std::string reason;
    // A store that can't be written costs only the memory of this scan: the
    // slots still work as found.
    Write_File_Atomically(Path_, text, reason);
}

std::map<int, std::string> Slot_Memory::Assign(const std::vector<Found_Device>& found,
                                               const std::set<int>& reserved) {
    std::map<int, std::string> placed;
    std::vector<const Found_Device*> waiting;
    Unplaced_.clear();
    // Remembered devices first, each in its own slot.
    for (const Found_Device& device : found) {
        int own = 0;
        for (const auto& [slot, key] : Slots_)
            if (key == device.Key()) own = slot;
        if (own != 0 && reserved.count(own) == 0 && placed.count(own) == 0)
            placed[own] = device.Path;
        else
            waiting.push_back(&device);
    }
    bool changed = false;
    for (const Found_Device* device : waiting) {
        // A remembered device gets this far when its own slot is reserved or taken. It then
        // borrows a slot, and Slots_ is left alone so that a later scan can give its own back.
        bool remembered_elsewhere = false;
        for (const auto& [slot, key] : Slots_)
            remembered_elsewhere = remembered_elsewhere || key == device->Key();
        // Slots_ is tested too, so absent devices keep their places. With 1=A and 2=B remembered
        // and C and A found, A takes 1 and C gets 3.
        int slot = 1;
        while (slot <= Slot_Count &&
               (reserved.count(slot) != 0 || placed.count(slot) != 0 || Slots_.count(slot) != 0))
            ++slot;
        if (slot > Slot_Count) {
            Unplaced_.push_back(device->Path);
            continue;
        }
        placed[slot] = device->Path;
        if (!remembered_elsewhere) {
            Slots_[slot] = device->Key();
            changed = true;
        }
    }
    if (changed) Save();
    return placed;
}

} // namespace orvane
