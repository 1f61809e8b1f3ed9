// Every chip operation over the pseudo-terminal: the commands the board gets,
// in order, as its trace records them.

#include "chip_rig.h"

#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>

namespace orvane::testing {
namespace {

// Runs chip operations against a simulated board and compares the commands it received, in order,
// with the expected ones. Most cases are rows of one table, run by a single parameterised test;
// the separate tests cover what a row can't express, such as buffer contents, a closed port or
// clicks during a running read. A normal exchange opens with the chip's select code and "03", does
// its work and ends with "04". Traffic is folded before most comparisons, so runs of equal
// commands appear once with a count.
constexpr const char* S2051 = "010104000000";
constexpr const char* S52 = "010121000000";
constexpr const char* S8252 = "010123000000";
constexpr const char* S8253 = "010124000000";

// Flattens the parts into one sequence, so a row can put Opening's commands in front of its own.
Traffic Join(std::initializer_list<Traffic> parts) {
    Traffic all;
    for (const Traffic& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes out a repeated group of commands in full. Fold counts only neighbours that are equal, so
// a cycle such as 1401, 24, 23 stays unfolded in the traffic and must be spelled out here too. An
// n of 0 gives an empty sequence.
Traffic Times(const Traffic& part, int n) {
    Traffic all;
    for (int i = 0; i < n; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Mode_Case {
    const char* Name;
    const char* Chip;
    const char* Socket; // what the simulator holds; nullptr: the chip itself
    // Must be a text that Mode_Of knows, because the test dereferences its result without checking
    // it.
    const char* Mode;
    std::vector<Box> Boxes; // set (with the lock-bit rules) before the run
    // Counts are groups of eight bytes: "22 x256" is the 2048 bytes of an AT89S2051.
    Traffic Expected;       // folded
    const char* Status;
    const char* Result;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const Mode_Case& c, std::ostream* os) {
    *os << c.Name;
}

// Every row starts on a fresh rig with no file loaded. The simulated chip starts out erased, which
// is why the blank check passes without an erase before it. In the rows that fail after the
// opening, "04" follows without a "07".
const Mode_Case Mode_Cases[] = {
    {"S2051_Read",
     "AT89S2051",
     nullptr,
     "READ",
     {},
     Join({Opening(S2051), {"160000", "22 x256", "24", "07", "04"}}),
     "Reading Complete.",
     "OK"},
    {"S2051_Erase",
     "AT89S2051",
     nullptr,
     "ERASE",
     {},
     Join({Opening(S2051), {"10", "07", "04"}}),
     "Erase Device Complete.",
     "OK"},
    {"S2051_Blank",
     "AT89S2051",
     nullptr,
     "BLANK",
     {},
     Join({Opening(S2051), {"160000", "28 x256", "07", "04"}}),
     "Blank Chip.",
     "OK"},
    // No file name: the whole chip; the page extension has nothing left to add.
    {"S2051_Program",
     "AT89S2051",
     nullptr,
     "PROGRAM",
     {},
     Join({Opening(S2051), {"160000", "11* x256", "07", "04"}}),
     "Program Chip Complete",
     "OK"},
    {"S2051_Verify",
     "AT89S2051",
     nullptr,
     "VERIFY",
     {},
     Join({Opening(S2051), {"160000", "22 x256", "07", "04"}}),
     "Verify Complete.",
     "OK"},
    {"S2051_Lock_No_Box",
     "AT89S2051",
     nullptr,
     "LOCK",
     {},
     {}, // nothing to lock: nothing is sent
     "Non lock bit setting.",
     "ERR"},
    {"S2051_Lock_Bit1",
     "AT89S2051",
     nullptr,
     "LOCK",
     {Box::Lock_Bit1},
     Join({Opening(S2051), {"1401", "24", "07", "04"}}),
     "Lock bit Complete.",
     "OK"},
    {"S2051_Detect_ID",
     "AT89S2051",
     nullptr,
     "DETECT_ID",
     {},
     Join({Opening(S2051), {"23", "07", "04"}}),
     "Device ID = 1E23FF",
     "OK"},
    {"S52_Read",
     "AT89S52",
     nullptr,
     "READ",
     {},
     Join({Opening(S52), {"160000", "22 x1024", "24", "07", "04"}}),
     "Reading Complete.",
     "OK"},
    {"S52_Lock_Bit1",
     "AT89S52",
     nullptr,
     "LOCK",
     {Box::Lock_Bit1},
     Join({Opening(S52), {"1401", "24", "07", "04"}}),
     "Lock bit Complete.",
     "OK"},
    // An empty socket reads the lock byte FF: for rule B all three bits set,
    // which never agrees with Lock Bit1 alone.
    {"S52_Lock_Empty_Socket",
     "AT89S52",
     "none",
     "LOCK",
     {Box::Lock_Bit1},
     Join({Opening(S52), Times({"1401", "24", "23"}, 10), {"04"}}),
     "Lock bit Fail!!!.",
     "ERR"},
    {"S52_Detect_ID_Empty_Socket",
     "AT89S52",
     "none",
     "DETECT_ID",
     {},
     Join({Opening(S52), {"23 x2", "04"}}),
     "Device ID = Not Correct Device. [FFFFFF]",
     "ERR"},
    // A four-character signature: the board's "1E72FF" is cut to 1E72.
    {"S8252_Detect_ID",
     "AT89S8252",
     nullptr,
     "DETECT_ID",
     {},
     Join({Opening(S8252), {"23", "07", "04"}}),
     "Device ID = 1E72",
     "OK"},
    {"S8253_Lock_Bit3",
     "AT89S8253",
     nullptr,
     "LOCK",
     {Box::Lock_Bit3},
     Join({Opening(S8253), {"1407", "24", "07", "04"}}),
     "Lock bit Complete.",
     "OK"},
};

class Chip_Mode : public ::testing::TestWithParam<Mode_Case> {};

TEST_P(Chip_Mode, SendsItsCommandsInOrder) {
    const Mode_Case& c = GetParam();
    std::vector<std::string> args;
    // Puts something other than the selected chip in the simulator's socket; with no arguments the
    // two agree.
    if (c.Socket != nullptr) args = {"--chip", c.Socket};
    Sim_Rig rig(c.Chip, args);
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    // Goes through the application rather than the interface, so that the lock-bit rules apply as
    // they do for a click.
    for (Box box : c.Boxes)
        Set_Box(rig.Application(), box, 1);

    EXPECT_EQ(Result_Text(rig.Run(*Mode_Of(c.Mode))), std::string(c.Result));
    EXPECT_EQ(Fold(rig.Take_Commands()), c.Expected);
    EXPECT_EQ(rig.Ui().Activity_Status, c.Status);
    // The streamed front() is evaluated only when the check fails, so it is never called on an
    // empty list.
    EXPECT_TRUE(rig.Ui().Messages.empty()) << rig.Ui().Messages.front();
    EXPECT_TRUE(rig.Ui().Alerts.empty());
    // The board understood every command and answered each one.
    for (const std::string& line : rig.Sim.Trace()) {
        EXPECT_NE(line, "< ?");
        // rfind from position 0 tests only the start of the line, so "! " further along does not
        // count.
        EXPECT_NE(line.rfind("! ", 0), 0u) << line;
    }
    EXPECT_FALSE(rig.State().Busy);

    // A whole-chip transfer moves the progress bar after every group.
    const std::string mode = c.Mode;
    // The bar's maximum is the last address, not the size, and its final value is the start of the
    // last group. For a 2048-byte chip that is 2047 and 2040, after 256 updates. This holds only
    // for rows that cover the whole chip, so a row with a shorter image would need other numbers.
    if (mode == "READ" || mode == "BLANK" || mode == "PROGRAM" || mode == "VERIFY") {
        const int top = rig.State().Device_Top;
        EXPECT_EQ(rig.Ui().Progress_Max, top);
        EXPECT_EQ(rig.Ui().Progress_Value, top - 7);
        EXPECT_EQ(rig.Ui().Progress_Updates, (top + 1) / 8);
    }
}

// The row names become part of the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(Table, Chip_Mode, ::testing::ValuesIn(Mode_Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The chip's lock bits come back in the outcome; the boxes keep what was
// ticked (a read never clears the bits the next LOCK writes).
TEST(Chip_Mode_Read, FillsTheBufferWithTheChipAndLeavesTheLockBoxes) {
    Sim_Rig rig("AT89S52");
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    // Lock Bit1 and Bit2 on the chip, then a read with all boxes clear.
    Set_Box(rig.Application(), Box::Lock_Bit2, 1);
    ASSERT_EQ(rig.Run(Mode::Lock), Op_Result::Ok);
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        rig.Ui().Set_Box(box, 0);
    rig.State().Code_Buffer.Fill("00");

    const Chip_Outcome read =
        Run_Operation(rig.Application(), Mode::Read, Form_Job(rig.Application()));
    ASSERT_EQ(read.Result, Op_Result::Ok);
    ASSERT_TRUE(read.Lock.has_value());
    EXPECT_EQ(*read.Lock, (Lock_Values{1, 1, 0}));
    EXPECT_EQ(rig.State().Code_End, rig.State().Device_Top);
    for (int a : {0, 0x1000, 0x1FFF})
        EXPECT_EQ(rig.State().Code_Buffer[a].Text(), "FF") << a;
    EXPECT_EQ(rig.State().Code_Buffer[0x2000].Text(), "00"); // past the chip: untouched
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        EXPECT_EQ(rig.Ui().Get_Box(box), 0);
}

TEST(Chip_Mode_No_Port, NothingIsSentAndTheResultIsEmpty) {
    Sim_Rig rig("AT89S52", {}, /*connect=*/false);
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    // Gives the lock operation something to lock; without a box it could end with "Non lock bit
    // setting." instead of meeting the missing port.
    Set_Box(rig.Application(), Box::Lock_Bit1, 1);
    int runs = 0;
    for (Mode mode : {Mode::Read, Mode::Erase, Mode::Blank, Mode::Program, Mode::Verify, Mode::Lock,
                      Mode::Detect_ID}) {
        SCOPED_TRACE(Mode_Text(mode));
        EXPECT_EQ(rig.Run(mode), Op_Result::No_Port);
        ++runs;
        // Exactly one more alert per operation: none stays silent and none reports twice.
        EXPECT_EQ(rig.Ui().Alerts.size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(rig.Ui().Alerts.back(), Alert_Kind::Port_Not_Open);
    }
    // The automatic run stops after its first step; READ LOCK needs a port too.
    for (Box box : {Box::Detect_ID, Box::Erase_Chip, Box::Program_Code})
        rig.Ui().Set_Box(box, 1);
    EXPECT_EQ(Run_Auto(rig.Application()), Op_Result::No_Port);
    // Three steps are ticked but only one alert is added, which shows that the run did not go on
    // to the second step.
    EXPECT_EQ(rig.Ui().Alerts.size(), static_cast<std::size_t>(runs + 1));
    EXPECT_EQ(Run_Lock_Read(rig.Application()), Op_Result::No_Port);
    EXPECT_EQ(rig.Ui().Alerts.size(), static_cast<std::size_t>(runs + 2));

    EXPECT_TRUE(rig.Ui().Activity_History.empty());
    // Leaves time for a stray command to reach the simulator before its trace is judged empty.
    rig.T.Run_Events_For(50);
    EXPECT_TRUE(rig.Sim.Trace().empty());
}

TEST(Chip_Mode_Read_Lock, ReadsTheBoxesWithoutTheCode) {
    Sim_Rig rig("AT89S8253");
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    Set_Box(rig.Application(), Box::Lock_Bit2, 1);
    ASSERT_EQ(rig.Run(Mode::Lock), Op_Result::Ok);
    rig.Take_Commands();
    // Cleared directly in the interface, so the ticks checked below can only come from the chip.
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        rig.Ui().Set_Box(box, 0);

    EXPECT_EQ(Run_Lock_Read(rig.Application()), Op_Result::Ok);
    // There is no "160000" and no 22, so no code is transferred. Unlike the other successful
    // operations here, this one ends without a "07".
    EXPECT_EQ(rig.Take_Commands(), Join({Opening(S8253), {"24", "04"}}));
    EXPECT_EQ(rig.Ui().Activity_Status, "Read Lock Bit Complete.");
    EXPECT_EQ(rig.Ui().Get_Box(Box::Lock_Bit1), 1);
    EXPECT_EQ(rig.Ui().Get_Box(Box::Lock_Bit2), 1);
    EXPECT_EQ(rig.Ui().Get_Box(Box::Lock_Bit3), 0);
}

TEST(Chip_Mode_One_At_A_Time, AClickDuringAReadIsRefusedAndSendsNothing) {
    Sim_Rig rig("AT89S53");
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    App& app = rig.Application();
    // Gives the automatic run steps to do, so its refusal comes from the running read and not from
    // an empty selection.
    for (Box box : {Box::Erase_Chip, Box::Program_Code})
        rig.Ui().Set_Box(box, 1);
    // The user clicks other buttons while the read waits (here in the pause
    // after the start command).
    std::vector<Op_Result> answers;
    bool busy_seen = false;
    // Fires inside rig.Run, whose waiting lets Qt events through, so these calls are nested in the
    // unfinished read. The lambda holds references to locals, which outlive it because Run returns
    // only after the read.
    QTimer::singleShot(100, [&] {
        busy_seen = rig.Ui().Busy;
        answers.push_back(Run_Mode(app, Mode::Erase));
        answers.push_back(Run_Auto(app));
        answers.push_back(Run_Lock_Read(app));
        Choose_Com_Item(app, 2); // another port: refused too
    });

    EXPECT_EQ(rig.Run(Mode::Read), Op_Result::Ok);
    EXPECT_TRUE(busy_seen);
    // Also fails if the timer never fired, since the list would then be empty.
    EXPECT_EQ(answers, std::vector<Op_Result>(3, Op_Result::Failed));
    // 12288 bytes make 1536 groups, with no foreign command between them. The select code has the
    // same text as S8252, although the chip here is an AT89S53.
    EXPECT_EQ(Fold(rig.Take_Commands()),
              Join({Opening("010123000000"), {"160000", "22 x1536", "24", "07", "04"}}));
    EXPECT_EQ(rig.Ui().Activity_Status, "Reading Complete.");
    // The port choice gave no answer to collect, so its refusal shows in the port still being 1.
    EXPECT_EQ(rig.State().Com_Port, 1);
    EXPECT_FALSE(rig.Ui().Busy);
}

} // namespace
} // namespace orvane::testing
