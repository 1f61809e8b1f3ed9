// The board driver over the real tty layer: the serial port blocks on its
// descriptor until the reply, the deadline or the hang-up, against the board
// simulator on a pseudo-terminal.

#include "qt_test_app.h"
#include "sim_process.h"

#include "engine/board.h"
#include "operations/port_select.h"
#include "qtport/qt_serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::testing {
namespace {

struct Board_Over_Tty {
    explicit Board_Over_Tty(const Sim_Process& sim) : Port((Ensure_Qt_App(), nullptr)) {
        Port.Map_Slot(1, sim.Path());
        std::string reason;
        Opened = Port.Open(1, Port_Settings, reason);
        EXPECT_TRUE(Opened) << reason;
    }
    Qt_Serial_Port Port;
    Steady_Clock Clock;
    Board Driver{Port, Clock};
    bool Opened = false;
};

TEST(Board_Over_Tty, AChipIsWrittenAndReadBackAtTheWiresPace) {
    Sim_Process sim({"--chip", "AT89S52", "--baud", "38400"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Board_Over_Tty t(sim);
    ASSERT_TRUE(t.Opened);
    EXPECT_EQ(t.Driver.Identify().Reply, board::Board_Name);
    EXPECT_TRUE(t.Driver.Select("010121000000").Ok());
    EXPECT_TRUE(t.Driver.Start().Ok());
    EXPECT_EQ(t.Driver.Signature().Reply, "1E5206");
    EXPECT_TRUE(t.Driver.Address_Zero().Ok());
    for (const char* group : {"0102030405060708", "A1A2A3A4A5A6A7A8"})
        EXPECT_TRUE(t.Driver.Write_Group(group).Ok()) << group;
    EXPECT_TRUE(t.Driver.Address_Zero().Ok());
    EXPECT_EQ(t.Driver.Read_Group().Reply, "0102030405060708");
    EXPECT_EQ(t.Driver.Read_Group().Reply, "A1A2A3A4A5A6A7A8");
    EXPECT_TRUE(t.Driver.End().Ok());
}

TEST(Board_Over_Tty, ASilentBoardIsNoReplyAtTheDeadlineAndAHangUpIsLostAtOnce) {
    Sim_Process silent({"--silent"});
    ASSERT_TRUE(silent.Ok()) << silent.Error();
    Board_Over_Tty quiet(silent);
    ASSERT_TRUE(quiet.Opened);
    const std::int64_t asked = quiet.Clock.Now_Ms();
    EXPECT_EQ(quiet.Driver.Exchange(board::Identity, asked + 300).Fault, Link_Fault_Kind::No_Reply);
    EXPECT_GE(quiet.Clock.Now_Ms() - asked, 300);

    // The board hangs up after its first reply: the next exchange ends when
    // the line does, long before its deadline.
    Sim_Process pulled({"--hangup-after", "1"});
    ASSERT_TRUE(pulled.Ok()) << pulled.Error();
    Board_Over_Tty cable(pulled);
    ASSERT_TRUE(cable.Opened);
    EXPECT_TRUE(cable.Driver.Identify().Ok());
    const std::int64_t sent = cable.Clock.Now_Ms();
    const Link_Fault_Kind fault = cable.Driver.Exchange(board::Firmware, sent + 60'000).Fault;
    EXPECT_EQ(fault, Link_Fault_Kind::Port_Lost);
    EXPECT_LT(cable.Clock.Now_Ms() - sent, 30'000);
    EXPECT_FALSE(cable.Port.Is_Open());
}

} // namespace
} // namespace orvane::testing
