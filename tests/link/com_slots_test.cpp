// COM slots that stay put: devices that come and go keep their slots, by their
// /dev/serial/by-id names. Board simulators on pseudo-terminals stand in for
// the adapters, and a folder of links stands in for /dev/serial/by-id.

#include "qt_test_app.h"
#include "sim_process.h"

#include "base/atomic_file.h"
#include "base/config_file.h"
#include "operations/port_select.h"
#include "qtport/slot_memory.h"
#include "support/isolated_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The COM slots a serial port remembers and the settings file both live under
// the home of this test program: a fresh temporary folder, never the home of
// the person who runs the tests.
TEST(Test_Home, IsAFreshFolderAndNotThePersons) {
    const fs::path folder = Isolated_Home_Folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path().lexically_normal(),
              fs::temp_directory_path().lexically_normal());
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(fs::path(home), folder / "home");
    EXPECT_EQ(fs::path(config), folder / "config");
    EXPECT_EQ(fs::path(Slot_Memory::Default_Path()), folder / "config/orvane/com-slots");
    // An installed program keeps its settings in the user's folder.
    EXPECT_EQ(fs::path(Default_Config_Path("/usr/bin")),
              folder / "config/orvane/config_atmel_51.kov");

    // The person's home, as the password database has it.
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const fs::path real = fs::weakly_canonical(me->pw_dir);
    EXPECT_NE(fs::weakly_canonical(home), real);
    EXPECT_NE(fs::weakly_canonical(config), real / ".config");
}

// The adapters plugged in: each a simulator with a by-id link to its terminal.
class Bench {
  public:
    Bench() { fs::create_directories(By_Id_Dir()); }

    std::string By_Id_Dir() const { return Dir_.File("by-id"); }
    std::string Store() const { return Dir_.File("config/orvane/com-slots"); }

    // Plugs in the adapter with this serial number; a fresh terminal each time,
    // as the kernel gives a replugged adapter whatever ttyUSB number is free.
    Sim_Process& Plug(const std::string& serial) {
        Unplug(serial);
        auto sim = std::make_unique<Sim_Process>();
        EXPECT_TRUE(sim->Ok()) << sim->Error();
        fs::create_symlink(sim->Path(), Link(serial));
        return *(Sims_[serial] = std::move(sim));
    }
    void Unplug(const std::string& serial) {
        std::error_code ignored;
        fs::remove(Link(serial), ignored);
        Sims_.erase(serial);
    }
    std::string Link(const std::string& serial) const {
        return By_Id_Dir() + "/usb-FTDI_FT232R_" + serial + "-if00-port0";
    }

    // What a scan finds: the terminals of the adapters plugged in, with their links.
    Qt_Serial_Port::Device_Lister Lister() {
        return [this] {
            const auto links = By_Id_Links(By_Id_Dir());
            std::vector<Found_Device> found;
            for (const auto& [serial, sim] : Sims_) {
                Found_Device device;
                device.Path = sim->Path();
                if (auto it = links.find(fs::canonical(sim->Path()).string()); it != links.end())
                    device.By_Id = it->second;
                found.push_back(device);
            }
            return found;
        };
    }

    // The slot each plugged adapter is in after a scan of `port`.
    std::map<std::string, int> Slots(Qt_Serial_Port& port) {
        port.Detect_Devices();
        std::map<std::string, int> where;
        for (const auto& [serial, sim] : Sims_)
            where[serial] = port.Slot_Of(sim->Path());
        return where;
    }

    Sim_Process& Sim(const std::string& serial) { return *Sims_.at(serial); }

  private:
    Temp_Dir Dir_;
    std::map<std::string, std::unique_ptr<Sim_Process>> Sims_;
};

TEST(Com_Slots, DevicesKeepTheirSlotsAsTheyComeAndGo) {
    Bench bench;
    bench.Plug("A");
    bench.Plug("B");
    Qt_Test_App t;
    t.Port.Use_Devices(bench.Lister(), bench.Store());
    const auto first = bench.Slots(t.Port);
    const int slot_a = first.at("A"), slot_b = first.at("B");
    EXPECT_EQ((std::set<int>{slot_a, slot_b}), (std::set<int>{1, 2}));
    EXPECT_EQ(t.Port.Stable_Name(slot_a), bench.Link("A"));

    // A is pulled: its slot stays empty, B stays, and a new adapter C is not
    // given A's slot.
    bench.Unplug("A");
    bench.Plug("C");
    auto now = bench.Slots(t.Port);
    EXPECT_EQ(now.at("B"), slot_b);
    EXPECT_EQ(now.at("C"), 3);
    EXPECT_EQ(t.Port.Describe(slot_a), "");
    EXPECT_FALSE(t.Port.Exists(slot_a));

    // A comes back on another terminal: it is in its own slot again.
    bench.Plug("A");
    now = bench.Slots(t.Port);
    EXPECT_EQ(now, (std::map<std::string, int>{{"A", slot_a}, {"B", slot_b}, {"C", 3}}));
    EXPECT_EQ(t.Port.Describe(slot_a), bench.Sim("A").Path());

    // The next start of the program: the same slots, and the port the settings
    // remember (B's slot) sends its "90" to B and to nobody else.
    Qt_Test_App next;
    next.Port.Use_Devices(bench.Lister(), bench.Store());
    EXPECT_EQ(bench.Slots(next.Port), now);
    Scan_Port(next.Application, 8);
    Choose_Com_Item(next.Application, slot_b);
    EXPECT_EQ(next.Ui.Activity_Status, "Connect Ready.");
    EXPECT_EQ(bench.Sim("B").Commands(), Lines{"90"});
    EXPECT_EQ(bench.Sim("A").Commands(), Lines{});
    EXPECT_EQ(bench.Sim("C").Commands(), Lines{});

    // The store is the program's own small file, one line per slot.
    std::string text;
    ASSERT_TRUE(Read_Whole_File(bench.Store(), text));
    EXPECT_NE(text.find(std::to_string(slot_a) + "=" + bench.Link("A") + "\n"), std::string::npos);
    EXPECT_NE(text.find("3=" + bench.Link("C") + "\n"), std::string::npos);
}

TEST(Com_Slots, AMappedSlotWinsAndADeviceIsFoundByItsLinkToo) {
    Bench bench;
    bench.Plug("A");
    Qt_Test_App t;
    t.Port.Use_Devices(bench.Lister(), bench.Store());
    EXPECT_EQ(bench.Slots(t.Port).at("A"), 1);

    // --com 1=... puts another device on A's slot for this run: A goes to a
    // free slot for now and keeps slot 1 for the next run.
    Sim_Process other;
    ASSERT_TRUE(other.Ok());
    Qt_Test_App mapped;
    mapped.Port.Use_Devices(bench.Lister(), bench.Store());
    mapped.Port.Map_Slot(1, other.Path());
    EXPECT_EQ(bench.Slots(mapped.Port).at("A"), 2);
    // A mapped by its by-id link is that device, not a second one.
    Qt_Test_App by_link;
    by_link.Port.Use_Devices(bench.Lister(), bench.Store());
    by_link.Port.Map_Slot(5, bench.Link("A"));
    EXPECT_EQ(bench.Slots(by_link.Port).at("A"), 0);
    EXPECT_EQ(by_link.Port.Slot_Of(bench.Link("A")), 5);

    Qt_Test_App later;
    later.Port.Use_Devices(bench.Lister(), bench.Store());
    EXPECT_EQ(bench.Slots(later.Port).at("A"), 1);
}

// The placement rules on their own, without devices.
TEST(Com_Slots, TheRulesOfPlacement) {
    Temp_Dir dir;
    const std::string store = dir.File("com-slots");
    std::string reason;
    ASSERT_TRUE(Write_File_Atomically(
        store, "# comment\n2=/dev/serial/by-id/usb-X\nbad line\n9=/dev/ttyS9\n1=/dev/ttyS0\n",
        reason));
    auto found = [](std::vector<std::pair<std::string, std::string>> list) {
        std::vector<Found_Device> out;
        for (auto& [path, by_id] : list)
            out.push_back({path, by_id});
        return out;
    };
    struct Case {
        const char* What;
        std::vector<Found_Device> Found;
        std::set<int> Reserved;
        std::map<int, std::string> Placed;
        Lines Unplaced;
    };
    const Case cases[] = {
        {"remembered devices in their slots, whatever the order found",
         found({{"/dev/ttyUSB3", "/dev/serial/by-id/usb-X"}, {"/dev/ttyS0", ""}}),
         {},
         {{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB3"}},
         {}},
        {"a new device skips the slots of remembered devices that are away",
         found({{"/dev/ttyUSB0", "/dev/serial/by-id/usb-Y"}}),
         {},
         {{3, "/dev/ttyUSB0"}},
         {}},
        {"a reserved slot is skipped",
         found({{"/dev/ttyS0", ""}, {"/dev/ttyUSB1", "/dev/serial/by-id/usb-Z"}}),
         {1, 4},
         {{5, "/dev/ttyS0"}, {6, "/dev/ttyUSB1"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Slot_Memory memory(store);
        EXPECT_EQ(memory.Assign(c.Found, c.Reserved), c.Placed);
        EXPECT_EQ(memory.Unplaced(), c.Unplaced);
    }
    // Remembered now: slots 1, 2, 3 (Y) and 6 (Z); the reserved run kept
    // ttyS0 in slot 1.
    Slot_Memory memory(store);
    EXPECT_EQ(memory.Remembered(), (std::map<int, std::string>{{1, "/dev/ttyS0"},
                                                               {2, "/dev/serial/by-id/usb-X"},
                                                               {3, "/dev/serial/by-id/usb-Y"},
                                                               {6, "/dev/serial/by-id/usb-Z"}}));
    // Every slot kept for another device: a newcomer gets none.
    std::vector<Found_Device> newcomers;
    for (int i = 0; i < 5; ++i)
        newcomers.push_back({"/dev/ttyACM" + std::to_string(i), ""});
    const auto placed = memory.Assign(newcomers, {});
    EXPECT_EQ(
        placed,
        (std::map<int, std::string>{
            {4, "/dev/ttyACM0"}, {5, "/dev/ttyACM1"}, {7, "/dev/ttyACM2"}, {8, "/dev/ttyACM3"}}));
    EXPECT_EQ(memory.Unplaced(), Lines{"/dev/ttyACM4"});
    EXPECT_EQ(Slot_Memory(store).Assign({{"/dev/ttyACM4", ""}}, {}),
              (std::map<int, std::string>{}));
}

} // namespace
} // namespace orvane::testing
