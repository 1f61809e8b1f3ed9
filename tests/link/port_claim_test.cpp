// Opening a port over the real tty layer: a device another program holds is
// refused by every name it goes by and its line is left alone; what is no
// serial device says so; what the line holds when a port opens is thrown
// away.

#include "qt_test_app.h"
#include "sim_process.h"

#include "operations/channel.h"
#include "operations/port_select.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {
namespace {

using Lines = std::vector<std::string>;

// "PID 1234, orvane_link_tes": this process, as a holder is named.
std::string This_Process() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return "PID " + std::to_string(::getpid()) + ", " + name;
}

// Whether the tty hands over whole lines, as the program that holds it set
// it; nothing when it can't be opened to look (held exclusively, for anyone
// but root: then no other program can change it either).
std::optional<bool> Line_Mode_Of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios tio{};
    const bool got = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    return got && (tio.c_lflag & ICANON) != 0;
}

TEST(Port_Claim, ADeviceInUseIsRefusedByEveryNameItGoesBy) {
    Sim_Process sim({"--chip", "AT89S52"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Temp_Dir dir;
    const std::string link = dir.File("programmer");
    std::filesystem::create_symlink(sim.Path(), link);
    const std::string held = "is in use by another program (" + This_Process() + ").";

    Qt_Test_App holder;
    ASSERT_TRUE(holder.Connect(1, sim.Path()));
    ASSERT_NE(Line_Mode_Of(sim.Path()), false);
    for (const std::string& name :
         {sim.Path(), "/" + sim.Path(), link, "/dev/../dev/" + sim.Path().substr(5)}) {
        SCOPED_TRACE(name);
        Qt_Test_App other;
        other.Port.Map_Slot(2, name);
        Choose_Com_Item(other.Application, 2);
        EXPECT_EQ(other.Ui.Messages, Lines{"COM-2 (" + name + ") " + held});
        EXPECT_TRUE(other.Ui.Alerts.empty()) << "one notice";
        EXPECT_EQ(other.Ui.Activity_Status, "Port in use.");
        EXPECT_EQ(other.Ui.Port_Status, "Disconnect");
        EXPECT_EQ(other.State().Com_Port, 0);
        EXPECT_EQ(other.State().Open_Failed.Kind, Open_Failure::In_Use);
        EXPECT_FALSE(other.Port.Is_Open());
        // The holder's line is as it set it.
        EXPECT_NE(Line_Mode_Of(sim.Path()), false);
    }
    // Nothing reached the board but the holder's "90"; the holder goes on.
    EXPECT_EQ(sim.Commands(), Lines{"90"});
    EXPECT_EQ(Check_Firmware(holder.Application), "V2.1.0 (simulated)");

    // Closed, the device is free under any of its names.
    Close_Port(holder.Application);
    Qt_Test_App next;
    EXPECT_TRUE(next.Connect(3, link));
    EXPECT_TRUE(next.Ui.Messages.empty());
}

TEST(Port_Claim, WhatIsNoSerialDeviceSaysSo) {
    Temp_Dir dir;
    const std::string plain = dir.File("plain.txt");
    std::ofstream(plain) << "90\r";
    for (const std::string& path : {std::string("/dev/null"), plain, dir.Path()}) {
        SCOPED_TRACE(path);
        Qt_Test_App t;
        t.Port.Map_Slot(4, path);
        Choose_Com_Item(t.Application, 4);
        EXPECT_EQ(t.Ui.Messages, Lines{"COM-4 (" + path + ") is not a serial device."});
        EXPECT_TRUE(t.Ui.Alerts.empty());
        EXPECT_EQ(t.Ui.Activity_Status, "Not a serial device.");
        EXPECT_EQ(t.State().Com_Port, 0);
        EXPECT_EQ(t.State().Open_Failed.Kind, Open_Failure::Not_Serial);
    }
    std::ifstream in(plain);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "90\r");
}

// Puts text on the simulator's wire through its control FIFO, as a reply a
// killed client left behind, and waits until it is there.
void Leave_In_Line(const Sim_Process& sim, const std::string& fifo, const std::string& text) {
    std::ofstream(fifo) << "send " << text << "\n";
    const std::string done = "# send " + text;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        const Lines trace = sim.Trace();
        if (std::find(trace.begin(), trace.end(), done) != trace.end()) return;
        ::usleep(20000);
    }
    ADD_FAILURE() << "the simulator did not send " << text;
}

TEST(Port_Claim, WhatTheLineHoldsWhenAPortOpensIsThrownAway) {
    const struct {
        std::string Held;
        std::vector<std::string> Options;
        bool Found;
    } cases[] = {
        {"Ok\\r", {}, true},
        {"Ok", {}, true},                       // a line never ended waits in the tty
        {"KOV-ISP V2\\r", {"--silent"}, false}, // a stale identity is no board
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Held);
        Temp_Dir dir;
        const std::string fifo = dir.File("control");
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {"--control", fifo});
        Sim_Process sim(args);
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        Leave_In_Line(sim, fifo, c.Held);
        Qt_Test_App t(Short_Tick_Ms);
        EXPECT_EQ(t.Connect(1, sim.Path()), c.Found);
        EXPECT_EQ(sim.Commands(), Lines{"90"});
        if (c.Found) {
            EXPECT_EQ(Check_Firmware(t.Application), "V2.1.0 (simulated)");
        }
    }
}

} // namespace
} // namespace orvane::testing
