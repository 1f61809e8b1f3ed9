// Every kind of board fault against every operation, through the real tty layer
// and the simulator. Each cell states what the operation must answer; in every
// cell the operation ends within one reply time-out, shows at most one notice
// and never reports a success the board did not give.
//
// The program's tick runs at Short_Tick_Ms here, so a silent or dropped cell
// waits a quarter of the real time-out; the board faults of chip_fault_test
// wait the real one.

#include "chip_rig.h"

#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace orvane::testing {
namespace {

struct Fault {
    const char* Name;
    // The simulator's options for a fault that hits the operation's K-th
    // command; the connection's "90" is command 1, then the select code, "03",
    // and the operation's own commands from 4 on.
    std::vector<std::string> (*Options)(int k);
    bool Connects; // the connection finds the board
};

const Fault Faults[] = {
    {"Silent", [](int) { return std::vector<std::string>{"--silent"}; }, false},
    {"Dropped",
     [](int k) {
         return std::vector<std::string>{"--drop", std::to_string(k)};
     },
     true},
    {"Garbled",
     [](int k) {
         return std::vector<std::string>{"--garble", std::to_string(k)};
     },
     true},
    {"Split",
     [](int) {
         return std::vector<std::string>{"--split", "--split-gap-us", "1000"};
     },
     true},
    {"Hung_Up",
     [](int k) {
         return std::vector<std::string>{"--hangup-after", std::to_string(k - 1)};
     },
     true},
    {"Hung_Up_Before_The_Chip_Command",
     [](int) {
         return std::vector<std::string>{"--hangup-after", "3"};
     },
     true},
    {"Wrong_Identity",
     [](int) {
         return std::vector<std::string>{"--identity", "KOV-ISP V1"};
     },
     false},
};

struct Operation_Row {
    const char* Name;
    int Mid; // the command a mid-transfer fault hits
};
// AT89S2051: 2 KB, 256 groups. The automatic run erases (commands 2-6), then
// blank-checks from command 10 on.
const Operation_Row Operations[] = {
    {"IDENTIFY", 1}, {"DETECT_ID", 4}, {"ERASE", 4}, {"BLANK", 10}, {"READ", 10},
    {"PROGRAM", 10}, {"VERIFY", 10},   {"LOCK", 5},  {"AUTO", 20},
};

// What each cell answers: "OK", "ERR", or "" (nothing was done: no port, or
// no board on it). A garbled reply is a line fault wherever the board's reply
// has a form to hold it to; a garbled signature still has six characters, and
// DETECT_ID asks again for one that does not start with "1E".
std::string Expected(const std::string& fault, const std::string& op) {
    if (fault == "Split") return "OK";
    if (op == "IDENTIFY") return fault == "Hung_Up_Before_The_Chip_Command" ? "OK" : "ERR";
    if (fault == "Silent" || fault == "Wrong_Identity") return "";
    if (fault == "Garbled" && op == "DETECT_ID") return "OK";
    return "ERR";
}

struct Cell {
    const Fault* Which;
    const Operation_Row* Op;
};
void PrintTo(const Cell& c, std::ostream* os) {
    *os << c.Which->Name << "_" << c.Op->Name;
}

std::vector<Cell> All_Cells() {
    std::vector<Cell> cells;
    for (const auto& fault : Faults)
        for (const auto& op : Operations) {
            // The connection sends only "90": a hang-up before it is a port
            // that does not open, not a fault of an exchange.
            if (std::string(fault.Name) == "Hung_Up" && std::string(op.Name) == "IDENTIFY")
                continue;
            cells.push_back({&fault, &op});
        }
    return cells;
}

const char* const Success_Texts[] = {
    "Reading Complete.", "Erase Device Complete.", "Blank Chip.",   "Program Chip Complete",
    "Verify Complete.",  "Lock bit Complete.",     "Connect Ready."};

class Fault_Matrix : public ::testing::TestWithParam<Cell> {};

TEST_P(Fault_Matrix, EndsWithinOneTimeOutWithAtMostOneNotice) {
    const Cell& c = GetParam();
    const std::string fault = c.Which->Name, op = c.Op->Name;
    const bool identify = op == "IDENTIFY";
    std::vector<std::string> options = c.Which->Options(c.Op->Mid);
    Sim_Rig rig("AT89S2051", options, /*connect=*/false, Short_Tick_Ms);
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    App& app = rig.Application();
    rig.T.Port.Map_Slot(1, rig.Sim.Path());
    Scan_Port(app, 8);

    // Every cell but the connection's own connects first, as a person would.
    if (!identify) {
        Choose_Com_Item(app, 1);
        ASSERT_EQ(app.State.Board_Found, c.Which->Connects) << rig.Ui().Activity_Status;
        rig.Ui().Alerts.clear();
        rig.Ui().Messages.clear();
        rig.Ui().Activity_History.clear();
    }
    rig.State().Code_Buffer.Fill("FF"); // what the erased chip holds: only the fault fails a verify
    Set_Box(app, Box::Lock_Bit1, 1);
    for (Box box : {Box::Erase_Chip, Box::Blank_Check, Box::Program_Code, Box::Verify_Code})
        Set_Box(app, box, 1);

    QElapsedTimer clock;
    clock.start();
    std::string result;
    if (identify) {
        Choose_Com_Item(app, 1);
        result = app.State.Board_Found ? "OK" : "ERR";
    } else if (op == "AUTO") {
        result = Result_Text(Run_Auto(app));
    } else {
        result = Result_Text(rig.Run(*Mode_Of(op)));
    }
    const auto elapsed = clock.elapsed();

    EXPECT_EQ(result, Expected(fault, op));
    // One time-out is 3 to 4 seconds; the rest is room for a slow machine.
    EXPECT_LT(elapsed, 7000);
    // The time-out is the fourth tick, whatever the tick's period.
    EXPECT_LT(elapsed, 4 * Short_Tick_Ms + 3000);
    EXPECT_LE(rig.Ui().Alerts.size() + rig.Ui().Messages.size(), 1u)
        << ::testing::PrintToString(rig.Ui().Messages);
    EXPECT_FALSE(rig.State().Busy);
    if (result != "OK") {
        // An automatic run may have finished steps before the fault: only its
        // end counts.
        const auto& history = rig.Ui().Activity_History;
        const auto from = op == "AUTO" && !history.empty() ? history.end() - 1 : history.begin();
        for (auto text = from; text != history.end(); ++text)
            for (const char* success : Success_Texts)
                EXPECT_NE(*text, success);
        if (!identify && op != "AUTO") {
            const Traffic sent = rig.Take_Commands();
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "07"), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, Fault_Matrix, ::testing::ValuesIn(All_Cells()),
                         [](const auto& info) {
                             return std::string(info.param.Which->Name) + "_" + info.param.Op->Name;
                         });

} // namespace
} // namespace orvane::testing
