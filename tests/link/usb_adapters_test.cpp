// USB serial adapters by name: a sysfs tree of the test's own stands in for
// /sys, its tty entries leading to board simulators on pseudo-terminals. And
// every port is left as it was found: its termios, and low latency where the
// port turned it on.

#include "fake_sysfs.h"
#include "qt_test_app.h"
#include "sim_process.h"

#include "operations/channel.h"
#include "operations/port_select.h"
#include "operations/usb_select.h"
#include "qtport/serial_tuning.h"
#include "qtport/usb_adapters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

using Lines = std::vector<std::string>;

const Fake_Adapter Ftdi{"0403", "6001", "A50285BI", "FTDI", "FT232R USB UART"};
const Fake_Adapter Ftdi_Two{"0403", "6001", "B7710Q", "FTDI", "FT232R USB UART"};
const Fake_Adapter Ch340{"1a86", "7523", "", "QinHeng Electronics", "USB Serial"};

TEST(Usb_Name, TheFormsAndWhatIsRefused) {
    const struct {
        const char* Text;
        bool Ok;
        Usb_Name Name;
    } cases[] = {
        {"usb:A50285BI", true, {"", "", "A50285BI"}},
        {"usb:0403:6001", true, {"0403", "6001", ""}},
        {"usb:0403:6001:A50285BI", true, {"0403", "6001", "A50285BI"}},
        {"usb:1A86:7523:with:colons", true, {"1A86", "7523", "with:colons"}},
        {"usb:", false, {}},
        {"usb:0403:", false, {}},
        {"usb:403:6001", false, {}},
        {"usb:0403:60G1", false, {}},
        {"usb:0403:6001:", false, {}},
        {"/dev/ttyUSB0", false, {}},
    };
    for (const auto& c : cases) {
        Usb_Name name;
        std::string error;
        EXPECT_EQ(Parse_Usb_Name(c.Text, name, error), c.Ok) << c.Text;
        if (!c.Ok) {
            EXPECT_NE(error.find(c.Text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(name.Vendor_Id, c.Name.Vendor_Id) << c.Text;
        EXPECT_EQ(name.Product_Id, c.Name.Product_Id) << c.Text;
        EXPECT_EQ(name.Serial, c.Name.Serial) << c.Text;
    }
    // --com takes them too, and refuses a malformed one at once.
    int slot = 0;
    std::string path, error;
    EXPECT_TRUE(Parse_Com_Option("3=usb:A50285BI", slot, path, error));
    EXPECT_EQ(path, "usb:A50285BI");
    EXPECT_FALSE(Parse_Com_Option("3=usb:04:60", slot, path, error));
    EXPECT_NE(error.find("--com"), std::string::npos) << error;
}

TEST(Usb_Name, AnAdapterIsPickedOutOnlyWhenItIsTheOnlyOne) {
    const std::vector<Usb_Adapter> adapters = {
        {"/dev/ttyUSB0", "0403", "6001", "A50285BI", "FTDI", "FT232R USB UART"},
        {"/dev/ttyUSB1", "0403", "6001", "B7710Q", "FTDI", "FT232R USB UART"},
        {"/dev/ttyUSB2", "1a86", "7523", "", "QinHeng Electronics", "USB Serial"},
    };
    const struct {
        const char* Text;
        const char* Device; // empty: refused, with these words
        const char* Said;
    } cases[] = {
        {"usb:A50285BI", "/dev/ttyUSB0", ""},
        {"usb:0403:6001:B7710Q", "/dev/ttyUSB1", ""},
        {"usb:1A86:7523", "/dev/ttyUSB2", ""}, // ids in either case
        {"usb:a50285bi", "", "no USB serial adapter usb:a50285bi is plugged in"},
        {"usb:0403:6001", "", "usb:0403:6001 names 2 adapters"},
        {"usb:1a86:7523:A50285BI", "", "is plugged in (there are /dev/ttyUSB0: FTDI"},
    };
    for (const auto& c : cases) {
        Usb_Adapter found;
        std::string error;
        EXPECT_EQ(Pick_Adapter(c.Text, adapters, found, error), *c.Device != '\0') << c.Text;
        if (*c.Device)
            EXPECT_EQ(found.Device, c.Device) << c.Text;
        else
            EXPECT_NE(error.find(c.Said), std::string::npos) << error;
    }
    EXPECT_EQ(Adapter_Text(adapters[0]), "FTDI FT232R USB UART, serial A50285BI (0403:6001)");
    EXPECT_EQ(Adapter_Text(adapters[2]),
              "QinHeng Electronics USB Serial, no serial number (1a86:7523)");
}

TEST(Usb_Adapters, SysfsNamesTheAdaptersAndLeavesOutTheRest) {
    Temp_Dir dir;
    Sim_Process a, b, builtin;
    ASSERT_TRUE(a.Ok() && b.Ok() && builtin.Ok());
    Fake_Sysfs sysfs(dir.File("sys"));
    sysfs.Add_Usb("ttyUSB0", a.Path(), Ftdi);
    sysfs.Add_Usb("ttyACM0", b.Path(), Ch340);
    sysfs.Add_Builtin("ttyS0", builtin.Path());
    sysfs.Use();

    const std::vector<Usb_Adapter> found = Usb_Serial_Adapters();
    ASSERT_EQ(found.size(), 2u);
    for (const Usb_Adapter& adapter : found) {
        const bool is_a = adapter.Device == a.Path();
        EXPECT_TRUE(is_a || adapter.Device == b.Path()) << adapter.Device;
        EXPECT_EQ(adapter.Serial, is_a ? "A50285BI" : "");
        EXPECT_EQ(adapter.Vendor_Id, is_a ? "0403" : "1a86");
        EXPECT_EQ(adapter.Product, is_a ? "FT232R USB UART" : "USB Serial");
    }
    EXPECT_TRUE(Usb_Adapter_Of(a.Path()).has_value());
    EXPECT_FALSE(Usb_Adapter_Of(builtin.Path()).has_value());
    EXPECT_FALSE(Usb_Adapter_Of("/dev/null").has_value());
    std::string error;
    EXPECT_EQ(Usb_Device("usb:A50285BI", error), a.Path());
}

TEST(Usb_Adapters, ASlotMappedToAnAdapterFollowsItWhereverItIsPlugged) {
    Temp_Dir dir;
    Sim_Process first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    Fake_Sysfs sysfs(dir.File("sys"));
    sysfs.Use();

    Qt_Test_App t;
    t.Port.Map_Slot(3, "usb:A50285BI");
    // Not plugged in: the slot has no device, and opening it says which
    // adapter is missing.
    EXPECT_EQ(t.Port.Describe(3), "");
    EXPECT_FALSE(t.Port.Exists(3));
    std::string reason;
    EXPECT_FALSE(t.Port.Open(3, "38400,N,8,1", reason));
    EXPECT_NE(reason.find("no USB serial adapter usb:A50285BI is plugged in"), std::string::npos)
        << reason;

    // Plugged in: the slot is its device, the board answers there, and the
    // slot's adapter is what sysfs says of it.
    sysfs.Add_Usb("ttyUSB0", first.Path(), Ftdi);
    EXPECT_EQ(t.Port.Describe(3), first.Path());
    ASSERT_TRUE(t.Connect(3, "usb:A50285BI"));
    EXPECT_EQ(t.Ui.Activity_Status, "Connect Ready.");
    EXPECT_EQ(first.Commands(), Lines{"90"});
    ASSERT_TRUE(t.Port.Adapter(3).has_value());
    EXPECT_EQ(Adapter_Text(*t.Port.Adapter(3)),
              "FTDI FT232R USB UART, serial A50285BI (0403:6001)");
    Close_Port(t.Application);

    // Unplugged and plugged in again on another node, beside a second adapter
    // of the same kind: the slot follows the serial number.
    sysfs.Remove("ttyUSB0");
    sysfs.Add_Usb("ttyUSB1", second.Path(), Ftdi);
    sysfs.Add_Usb("ttyUSB2", first.Path(), Ftdi_Two);
    EXPECT_EQ(t.Port.Describe(3), second.Path());
}

// The termios of a terminal, as a test reads and sets it.
termios Settings_Of(const std::string& path) {
    termios tio{};
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::tcgetattr(fd, &tio);
    ::close(fd);
    return tio;
}

bool Same(const termios& x, const termios& y) {
    return x.c_iflag == y.c_iflag && x.c_oflag == y.c_oflag && x.c_cflag == y.c_cflag &&
           x.c_lflag == y.c_lflag && cfgetispeed(&x) == cfgetispeed(&y) &&
           std::equal(std::begin(x.c_cc), std::end(x.c_cc), std::begin(y.c_cc));
}

TEST(Found_Settings, APortIsLeftAsItWasFound) {
    Sim_Process sim;
    ASSERT_TRUE(sim.Ok());
    // Settings another program left on the line: 9600 baud, canonical input
    // with echo, a minimum of 5 characters.
    {
        const int fd = ::open(sim.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfsetspeed(&tio, B9600);
        tio.c_lflag |= ICANON | ECHO;
        tio.c_cc[VMIN] = 5;
        ::tcsetattr(fd, TCSANOW, &tio);
        ::close(fd);
    }
    const termios before = Settings_Of(sim.Path());
    Qt_Test_App t;
    ASSERT_TRUE(t.Connect(1, sim.Path()));
    EXPECT_FALSE(Same(Settings_Of(sim.Path()), before)) << "the open sets the line up";
    EXPECT_EQ(Send_Command(t.Application, "23\r"), "1E5206");
    Close_Port(t.Application);
    EXPECT_TRUE(Same(Settings_Of(sim.Path()), before));
}

// An ioctl that keeps the driver's flags, as a USB serial driver would.
struct Flag_Driver {
    int Flags = 0;
    Serial_Ioctl Call() {
        return [this](int, unsigned long request, void* arg) {
            auto* serial = static_cast<serial_struct*>(arg);
            if (request == TIOCGSERIAL) {
                *serial = {};
                serial->flags = Flags;
                return 0;
            }
            if (request == TIOCSSERIAL) {
                Flags = serial->flags;
                return 0;
            }
            return ENOTTY;
        };
    }
};

TEST(Found_Settings, LowLatencyIsTurnedOffOnlyWhereThePortTurnedItOn) {
    Sim_Process sim;
    ASSERT_TRUE(sim.Ok());
    for (const int found : {0, static_cast<int>(ASYNC_LOW_LATENCY)}) {
        Flag_Driver driver;
        driver.Flags = ASYNC_SKIP_TEST | found;
        Qt_Test_App t;
        t.Port.Set_Serial_Ioctl(driver.Call());
        ASSERT_TRUE(t.Connect(1, sim.Path()));
        EXPECT_EQ(driver.Flags, ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY);
        Close_Port(t.Application);
        EXPECT_EQ(driver.Flags, ASYNC_SKIP_TEST | found) << found;
    }
}

} // namespace
} // namespace orvane::testing
