// The requests made of a tty on opening: low latency (through a stand-in for
// ioctl, since no pseudo-terminal has the mode) and whole reply lines (through
// the real tty layer, against the board simulator).

#include "qt_test_app.h"
#include "sim_process.h"

#include "base/hex_text.h"
#include "operations/channel.h"
#include "operations/chip.h"
#include "qtport/serial_tuning.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <vector>

namespace orvane::testing {
namespace {

// An ioctl that records what it is asked and answers as a driver would.
struct Fake_Driver {
    int Flags = 0; // the driver's flags
    int Get_Error = 0;
    int Set_Error = 0;
    std::vector<unsigned long> Requests;
    std::vector<int> Fds;
    serial_struct Written{};

    Serial_Ioctl Call() {
        return [this](int fd, unsigned long request, void* arg) {
            Requests.push_back(request);
            Fds.push_back(fd);
            auto* serial = static_cast<serial_struct*>(arg);
            if (request == TIOCGSERIAL) {
                if (Get_Error != 0) return Get_Error;
                *serial = {};
                serial->type = 4;
                serial->line = 2;
                serial->baud_base = 24000000;
                serial->flags = Flags;
                return 0;
            }
            if (request == TIOCSSERIAL) {
                if (Set_Error != 0) return Set_Error;
                Written = *serial;
                Flags = serial->flags;
                return 0;
            }
            return ENOTTY;
        };
    }
};

TEST(Low_Latency, SetsTheFlagAndKeepsTheRestOfTheDriversSettings) {
    Fake_Driver driver;
    driver.Flags = ASYNC_SKIP_TEST;
    const Low_Latency_Result r = Request_Low_Latency(7, driver.Call());
    EXPECT_EQ(r.Outcome, Low_Latency_Outcome::Set);
    EXPECT_EQ(driver.Requests, (std::vector<unsigned long>{TIOCGSERIAL, TIOCSSERIAL}));
    EXPECT_EQ(driver.Fds, (std::vector<int>{7, 7}));
    EXPECT_EQ(driver.Written.flags, ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY);
    EXPECT_EQ(driver.Written.type, 4);
    EXPECT_EQ(driver.Written.line, 2);
    EXPECT_EQ(driver.Written.baud_base, 24000000);
    EXPECT_EQ(Low_Latency_Text(r), "low latency on");

    // Already on (a second open): nothing is written.
    driver.Requests.clear();
    EXPECT_EQ(Request_Low_Latency(7, driver.Call()).Outcome, Low_Latency_Outcome::Already_On);
    EXPECT_EQ(driver.Requests, (std::vector<unsigned long>{TIOCGSERIAL}));
}

TEST(Low_Latency, EachRefusalIsReportedAndNothingMoreIsAsked) {
    struct Case {
        int Get_Error, Set_Error;
        Low_Latency_Outcome Outcome;
        std::size_t Requests;
        const char* Text;
    };
    const Case cases[] = {
        {ENOTTY, 0, Low_Latency_Outcome::Not_Supported, 1, "no low-latency mode on this device"},
        {EINVAL, 0, Low_Latency_Outcome::Not_Supported, 1, "no low-latency mode on this device"},
        {0, EPERM, Low_Latency_Outcome::Not_Permitted, 2,
         "low latency refused by the driver (no permission)"},
        {EACCES, 0, Low_Latency_Outcome::Not_Permitted, 1,
         "low latency refused by the driver (no permission)"},
        {0, EIO, Low_Latency_Outcome::Failed, 2, "low latency request failed: Input/output error"},
    };
    for (const Case& c : cases) {
        Fake_Driver driver;
        driver.Get_Error = c.Get_Error;
        driver.Set_Error = c.Set_Error;
        const Low_Latency_Result r = Request_Low_Latency(3, driver.Call());
        EXPECT_EQ(r.Outcome, c.Outcome) << c.Text;
        EXPECT_EQ(r.Error, c.Get_Error != 0 ? c.Get_Error : c.Set_Error);
        EXPECT_EQ(driver.Requests.size(), c.Requests) << c.Text;
        EXPECT_EQ(Low_Latency_Text(r), c.Text);
    }
}

TEST(Low_Latency, APortWhoseDriverRefusesWorksAsBefore) {
    Sim_Process sim;
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    for (int refusal : {0, ENOTTY, EPERM, EIO}) {
        // The driver outlives the port: the close turns low latency off again
        // through it.
        Fake_Driver driver;
        Qt_Test_App t;
        driver.Set_Error = refusal;
        t.Port.Set_Serial_Ioctl(driver.Call());
        ASSERT_TRUE(t.Connect(1, sim.Path())) << refusal;
        ASSERT_FALSE(driver.Fds.empty());
        EXPECT_GE(driver.Fds.front(), 0);
        EXPECT_EQ(t.Port.Low_Latency().Error, refusal);
        EXPECT_EQ(Send_Command(t.Application, "23\r"), "1E5206") << refusal;
    }
    // The real request on a pseudo-terminal: the tty layer has no such mode.
    Qt_Test_App t;
    ASSERT_TRUE(t.Connect(1, sim.Path()));
    EXPECT_EQ(t.Port.Low_Latency().Outcome, Low_Latency_Outcome::Not_Supported);
}

TEST(Reply_Lines, TheProgramWakesOncePerReplyLine) {
    // Every reply crawls in at 38400 baud, one character at a time.
    Sim_Process sim({"--chip", "AT89S2051", "--baud", "38400"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t;
    t.Select_Chip("AT89S2051");
    ASSERT_TRUE(t.Connect(1, sim.Path()));
    ASSERT_TRUE(t.Port.Reply_Lines());
    const long pumps_before = t.Ui.Pumps;
    ASSERT_EQ(Run_Mode(t.Application, Mode::Read), Op_Result::Ok);
    const auto exchanges = static_cast<long>(sim.Commands().size());
    // One wake-up per reply, a few for the ticks and the 0.2 s pause; reading
    // the 17 characters of a data reply one by one would be 17 each.
    EXPECT_LT(t.Ui.Pumps - pumps_before, exchanges + exchanges / 4);
}

TEST(Reply_Lines, SplitRepliesComeAsOneLine) {
    Sim_Process sim({"--split"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t;
    ASSERT_TRUE(t.Connect(1, sim.Path()));
    const long pumps_before = t.Ui.Pumps;
    EXPECT_EQ(Send_Command(t.Application, "23\r"), "1E5206");
    // The pieces 20 ms apart wake nobody: only the whole line (and perhaps a tick).
    EXPECT_LE(t.Ui.Pumps - pumps_before, 2);
}

TEST(Reply_Lines, EveryCharacterComesThroughEvenThoseATerminalEdits) {
    // Erase, kill, end of file, word erase, reprint, literal next, interrupt,
    // quit, suspend, XON, XOFF, a line feed and a byte above 127.
    const std::string identity = "K\x7fO\x15V\x04-\x17I\x12S\x16P\x03\x1c\x1a\x11\x13\n2\xe9";
    Sim_Process sim({"--identity", identity});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Qt_Test_App t;
    t.Port.Map_Slot(1, sim.Path());
    std::string reason;
    ASSERT_TRUE(t.Port.Open(1, "38400,N,8,1", reason)) << reason;
    t.State().Com_Port = 1;
    // The line feed ends a line for the tty but not for the board: the text
    // before it waits in the receive handler for the rest of the reply.
    EXPECT_EQ(Send_Command(t.Application, "90\r"), identity);
    EXPECT_EQ(Send_Command(t.Application, "23\r"), "1E5206");
}

} // namespace
} // namespace orvane::testing
