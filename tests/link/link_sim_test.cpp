// The programmer link over the real tty layer: QSerialPort, the Qt tick and
// event pump, and the board simulator on a pseudo-terminal.

#include "qt_test_app.h"
#include "sim_process.h"

#include "operations/channel.h"
#include "operations/port_select.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace orvane::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(Link_Over_Tty, ChoosingAMappedSlotFindsTheBoard) {
    Sim_Process sim({"--chip", "AT89S52"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t;
    EXPECT_TRUE(t.Connect(2, sim.Path()));
    EXPECT_EQ(t.Ui.Port_Status, " COM-2");
    EXPECT_EQ(t.Ui.Activity_Status, "Connect Ready.");
    EXPECT_TRUE(t.Ui.Messages.empty());
    EXPECT_TRUE(t.Ui.Alerts.empty());
    EXPECT_TRUE(t.Ui.Get_Com_Checked(2));
    EXPECT_EQ(t.Port.Describe(2), sim.Path());
    EXPECT_EQ(t.Port.Slot_Of(sim.Path()), 2);

    // The checked item again: no reopening, nothing sent. The firmware query
    // that follows shows the wire held nothing in between.
    Choose_Com_Item(t.Application, 2);
    EXPECT_EQ(Check_Firmware(t.Application), "V2.1.0 (simulated)");
    EXPECT_EQ(t.Ui.Activity_Status, "Firmware Version : V2.1.0 (simulated)");
    EXPECT_EQ(sim.Commands(), (Lines{"90", "90", "91"}));
}

TEST(Link_Over_Tty, AnIdentityThatIsNotExactlyTheBoardsIsNotFound) {
    for (const std::string identity : {"kov-isp v2", "KOV-ISP V2 ", "KOV-ISP V1"}) {
        SCOPED_TRACE('"' + identity + '"');
        Sim_Process sim({"--identity", identity});
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        Qt_Test_App t;
        EXPECT_FALSE(t.Connect(1, sim.Path()));
        EXPECT_EQ(t.Ui.Activity_Status, "Programmer not found!!!.");
        EXPECT_EQ(t.Ui.Alerts, std::vector<Alert_Kind>{Alert_Kind::Board_Not_Found});
        // The port stays open on its number.
        EXPECT_EQ(t.State().Com_Port, 1);
        EXPECT_EQ(t.Ui.Port_Status, " COM-1");
        EXPECT_TRUE(t.Port.Is_Open());
        EXPECT_EQ(sim.Replies(), Lines{identity});
        // Nor does the firmware query go past the identity.
        EXPECT_EQ(Check_Firmware(t.Application), "");
        EXPECT_EQ(sim.Commands(), (Lines{"90", "90"}));
    }
}

TEST(Link_Over_Tty, ChoosingAnotherPortClosesTheFirst) {
    Sim_Process first({"--firmware", "first"});
    Sim_Process third({"--firmware", "third"});
    ASSERT_TRUE(first.Ok()) << first.Error();
    ASSERT_TRUE(third.Ok()) << third.Error();
    Qt_Test_App t;
    t.Port.Map_Slot(3, third.Path());
    ASSERT_TRUE(t.Connect(1, first.Path()));
    ASSERT_TRUE(t.Connect(3, third.Path()));
    EXPECT_EQ(t.Ui.Port_Status, " COM-3");
    for (int item = 1; item <= 8; ++item)
        EXPECT_EQ(t.Ui.Get_Com_Checked(item), item == 3) << item;
    EXPECT_EQ(Check_Firmware(t.Application), "third");
    EXPECT_EQ(first.Commands(), Lines{"90"});
    EXPECT_EQ(third.Commands(), (Lines{"90", "90", "91"}));

    // Back to COM-1: the same simulator answers on a reopened port.
    ASSERT_TRUE(t.Connect(1, first.Path()));
    EXPECT_EQ(Check_Firmware(t.Application), "first");
}

TEST(Link_Over_Tty, SplitRepliesAssembleIntoOne) {
    Sim_Process sim({"--split"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t;
    ASSERT_TRUE(t.Connect(1, sim.Path()));
    EXPECT_EQ(Send_Command(t.Application, "23\r"), "1E5206");
    EXPECT_EQ(Check_Firmware(t.Application), "V2.1.0 (simulated)");
}

TEST(Link_Over_Tty, APortThatCantBeOpenedSaysWhy) {
    Temp_Dir dir;
    Qt_Test_App t;
    t.Port.Map_Slot(4, dir.File("no-such-tty"));
    Choose_Com_Item(t.Application, 4);
    ASSERT_EQ(t.Ui.Messages.size(), 1u);
    const std::string& message = t.Ui.Messages[0];
    const std::string head = "Can't to open port!!!\n";
    ASSERT_EQ(message.rfind(head, 0), 0u) << message;
    EXPECT_GT(message.size(), head.size()) << "no reason after the first line";
    EXPECT_NE(message.find("no-such-tty"), std::string::npos) << message;
    EXPECT_EQ(t.State().Com_Port, 0);
    EXPECT_FALSE(t.Port.Is_Open());
    EXPECT_TRUE(t.Ui.Get_Com_Checked(4));
    // The message said why; no notices that the port is not open and no
    // board answers on top of it.
    EXPECT_TRUE(t.Ui.Alerts.empty());
    EXPECT_EQ(t.Ui.Activity_Status, "Programmer not found!!!.");
}

TEST(Link_Over_Tty, MappedSlotsExistWhileTheirPathIsATerminal) {
    Temp_Dir dir;
    const std::string plain_file = dir.File("plain");
    {
        FILE* f = std::fopen(plain_file.c_str(), "w");
        if (f) std::fclose(f);
    }
    Qt_Test_App t;
    std::string path;
    struct stat born {};
    {
        Sim_Process sim;
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        path = sim.Path();
        ASSERT_EQ(::stat(path.c_str(), &born), 0);
        t.Port.Map_Slot(5, path);
        t.Port.Map_Slot(6, plain_file);
        t.Port.Map_Slot(7, "/dev/null");
        t.Port.Map_Slot(8, dir.File("missing"));
        EXPECT_TRUE(Port_Exists(t.Application, 5));
        EXPECT_FALSE(Port_Exists(t.Application, 6));
        EXPECT_FALSE(Port_Exists(t.Application, 7));
        EXPECT_FALSE(Port_Exists(t.Application, 8));
        Scan_Port(t.Application, 8);
        EXPECT_TRUE(t.Ui.Get_Com_Enabled(5));
        EXPECT_FALSE(t.Ui.Get_Com_Enabled(6));
        EXPECT_FALSE(t.Ui.Get_Com_Enabled(7));
        EXPECT_FALSE(t.Ui.Get_Com_Enabled(8));
    }
    // The simulator is gone: its terminal with it. (A test running beside
    // this one may have been given a new terminal of the same number since:
    // one made at another time is not this one.)
    struct stat now {};
    const bool reused =
        ::stat(path.c_str(), &now) == 0 &&
        (now.st_ctim.tv_sec != born.st_ctim.tv_sec || now.st_ctim.tv_nsec != born.st_ctim.tv_nsec);
    if (!reused) {
        EXPECT_FALSE(Port_Exists(t.Application, 5));
    }
    EXPECT_FALSE(t.Port.Map_Slot(0, path));
    EXPECT_FALSE(t.Port.Map_Slot(9, path));
    EXPECT_EQ(t.Port.Describe(6), plain_file);
}

TEST(Link_Over_Tty, SimulatedBoardRunsBesideTheProgram) {
    Qt_Test_App t; // the simulator is found beside this test program
    std::string reason;
    {
        Simulated_Board board;
        ASSERT_TRUE(board.Start("AT89S8252", reason, {"--firmware", "beside"})) << reason;
        EXPECT_TRUE(board.Running());
        ASSERT_TRUE(t.Connect(1, board.Device_Path()));
        EXPECT_EQ(Send_Command(t.Application, "23\r"), "1E72FF");
        EXPECT_EQ(Check_Firmware(t.Application), "beside");
        t.Port.Close();
    }
    Simulated_Board bad;
    EXPECT_FALSE(bad.Start("AT89X99", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(bad.Running());
    EXPECT_TRUE(bad.Device_Path().empty());
}

// A command the board never answers is given up at the fourth tick of the
// program's tick, whatever its period: not before the third, and without
// closing the port.
TEST(Link_Over_Tty, AnUnansweredCommandIsGivenUpAtTheFourthTick) {
    Sim_Process sim({"--drop", "2"}); // "90" is answered, the next command is not
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t(Short_Tick_Ms);
    ASSERT_TRUE(t.Connect(1, sim.Path()));

    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(Send_Command(t.Application, "91\r"), "");
    const qint64 waited = wall.elapsed();
    // The tick runs freely, so the first one may come at once: 3 to 4 ticks.
    EXPECT_GE(waited, 3 * Short_Tick_Ms - 20);
    EXPECT_LT(waited, 4 * Short_Tick_Ms + 2000) << "waited on past the fourth tick";
    EXPECT_EQ(t.State().Last_Fault.Kind, Link_Fault_Kind::No_Reply);
    EXPECT_EQ(t.State().Last_Fault.Command, "91");
    EXPECT_EQ(t.State().Com_Port, 1);
    EXPECT_TRUE(t.Port.Is_Open());
    EXPECT_EQ(sim.Commands(), (Lines{"90", "91"}));
}

// The board hangs up while a command waits; its checks are grouped here.
TEST(Link_Over_Tty, HangUpMidExchangeEndsTheWaitWithoutBurningTheProcessor) {
    // The cable goes 1 s after the identity reply, while "91" waits for its answer.
    Sim_Process sim({"--hangup-after", "1", "--hangup-delay-ms", "1000"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t;
    ASSERT_TRUE(t.Connect(1, sim.Path()));

    // The board hangs up while "91" is on its way: no reply, and the wait ends
    // with the port's error instead of the time-out.
    const double cpu_before = Process_Cpu_Seconds();
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(Send_Command(t.Application, "91\r"), "");
    const qint64 waited = wall.elapsed();
    const double cpu_used = Process_Cpu_Seconds() - cpu_before;
    EXPECT_GE(waited, 500) << "returned before the board hung up";
    EXPECT_LT(waited, 2500) << "waited on after the port had failed";
    EXPECT_LT(cpu_used, 0.3) << "the wait burned the processor";

    // The port error closed the port, and the program knows it is gone.
    EXPECT_FALSE(t.Port.Is_Open());
    EXPECT_EQ(t.Port.Error_Count(), 1);
    EXPECT_EQ(t.State().Com_Port, 0);
    EXPECT_EQ(t.Ui.Port_Status, "Disconnect");
    EXPECT_TRUE(sim.Wait_Exit(3000));

    // Idle after the hang-up: still no processor burnt, nothing happens.
    const double idle_before = Process_Cpu_Seconds();
    t.Run_Events_For(1500);
    EXPECT_LT(Process_Cpu_Seconds() - idle_before, 0.3);

    // Another command meets no port: the notice says the connection was
    // lost, no crash, no reply.
    EXPECT_EQ(Send_Command(t.Application, "90\r"), "");
    EXPECT_FALSE(t.Ui.Alerts.empty());
    EXPECT_EQ(t.Ui.Alerts.back(), Alert_Kind::Connection_Lost);
}

} // namespace
} // namespace orvane::testing
