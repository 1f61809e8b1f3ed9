// Faults of the board mid-transfer: a reply that never comes, a garbled reply
// and a pulled cable. Each ends the operation with its failure text and "ERR";
// none passes for a success, and none keeps the program waiting longer than
// the reply time-out (the fourth tick of the one-second timer).

#include "chip_rig.h"

#include "operations/chip_select.h"
#include "operations/outcome_words.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace orvane::testing {
namespace {

// The simulator counts commands from 1; the connection's "90" is the first,
// then the select code, "03" and "160000", so command 10 is the sixth group of
// a transfer.
struct Fault_Case {
    const char* Name;
    const char* Mode;
    const char* Fault; // --drop, --garble or --hangup-after
    int Command;
    const char* Status;
    bool Read_Error;             // "Read Data Error!!!" is shown
    const char* Value = nullptr; // the fault option's value, when it is not Command
};

void PrintTo(const Fault_Case& c, std::ostream* os) {
    *os << c.Name;
}

const Fault_Case Fault_Cases[] = {
    // A garbled reply is a line fault, named with the command it answered.
    {"Program_Garbled", "PROGRAM", "--garble", 10, "The board answered \"#k\" to 11 at 0x0028.",
     false},
    {"Read_Garbled", "READ", "--garble", 10,
     "The board answered \"#FFFFFFFFFFFFFFF\" to 22 at 0x0028.", true},
    {"Verify_Garbled", "VERIFY", "--garble", 10,
     "The board answered \"#FFFFFFFFFFFFFFF\" to 22 at 0x0028.", true},
    // A refused blank check is the board's "?", not the chip's answer.
    {"Blank_Refused", "BLANK", "--refuse", 10, "The board refused 28 at 0x0028 (\"?\").", false,
     "28:6"},
    // A refused command is the board's "?": the erase did not happen.
    {"Erase_Refused", "ERASE", "--refuse", 4, "The board refused 10 (\"?\").", false, "10"},
    // These wait out the time-out; the status blames the board, not the chip.
    {"Program_Dropped", "PROGRAM", "--drop", 10, "The board did not answer 11 at 0x0028.", false},
    {"Read_Dropped", "READ", "--drop", 10, "The board did not answer 22 at 0x0028.", true},
    {"Erase_Dropped", "ERASE", "--drop", 4, "The board did not answer 10.", false},
    {"Program_Hung_Up", "PROGRAM", "--hangup-after", 10,
     "The port closed during the operation (cable pulled or board gone): no answer to 11 at "
     "0x0030.",
     false},
    // A pulled cable has the notice of a lost connection instead.
    {"Read_Hung_Up", "READ", "--hangup-after", 10,
     "The port closed during the operation (cable pulled or board gone): no answer to 22 at "
     "0x0030.",
     false},
};

// Texts that would say more than the board did: a success, or what the chip
// holds.
const char* const Untrue_Texts[] = {"Reading Complete.", "Erase Device Complete.",
                                    "Blank Chip.",       "Program Chip Complete",
                                    "Verify Complete.",  "Not Blank Chip!!!."};

class Board_Fault : public ::testing::TestWithParam<Fault_Case> {};

TEST_P(Board_Fault, EndsTheOperationWithItsFailureText) {
    const Fault_Case& c = GetParam();
    Sim_Rig rig("AT89S2051", {c.Fault, c.Value ? c.Value : std::to_string(c.Command)});
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    const std::string mode = c.Mode;
    // The buffer agrees with the erased chip for a verify, so only the fault can fail it.
    const std::string filler = mode == "VERIFY" ? "FF" : "5A";
    rig.State().Code_Buffer.Fill(filler);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(rig.Run(*Mode_Of(mode)), Op_Result::Failed);
    // One time-out at most: 3 to 4 seconds, with room for a slow machine.
    EXPECT_LT(clock.elapsed(), 9000);

    EXPECT_EQ(rig.Ui().Activity_Status, c.Status);
    for (const std::string& text : rig.Ui().Activity_History)
        for (const char* untrue : Untrue_Texts)
            EXPECT_NE(text, untrue);
    const std::vector<std::string> read_error{"Read Data Error!!!"};
    EXPECT_EQ(rig.Ui().Messages, c.Read_Error ? read_error : std::vector<std::string>{});
    EXPECT_FALSE(rig.State().Busy);

    const bool hung_up = std::string(c.Fault) == "--hangup-after";
    // After a reply that never came the end command is not waited for: give
    // the board a moment to take it.
    if (!hung_up) rig.Sim.Wait_For_Command("04", 2000);
    const Traffic commands = rig.Take_Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "07"), 0);
    // The fault hit the command it was meant for; nothing after it but the end command.
    ASSERT_GE(commands.size(), static_cast<std::size_t>(c.Command - 1));
    if (!hung_up) {
        EXPECT_EQ(commands.size(), static_cast<std::size_t>(c.Command))
            << ::testing::PrintToString(commands);
        EXPECT_EQ(commands.back(), "04");
    } else {
        // The board served its last command and went: what the program sent
        // after that never arrived.
        EXPECT_EQ(commands.size(), static_cast<std::size_t>(c.Command - 1));
        EXPECT_TRUE(rig.Sim.Wait_Exit(2000));
        EXPECT_EQ(rig.Ui().Alerts, (std::vector<Alert_Kind>{Alert_Kind::Connection_Lost}));
    }

    // A read that broke off leaves the buffer as it was; a garbled reply and a
    // failed verify never land in it.
    EXPECT_EQ(rig.State().Code_Buffer[0].Text(), filler);
    if (mode == "VERIFY") {
        EXPECT_EQ(rig.State().Verify_Fail.Address, -1);
    }

    if (std::string(c.Fault) == "--drop" || std::string(c.Fault) == "--refuse") {
        // The board is still there and the next operation talks to it as usual.
        EXPECT_EQ(rig.Run(Mode::Detect_ID), Op_Result::Ok);
        EXPECT_EQ(rig.Ui().Activity_Status, "Device ID = 1E23FF");
    } else if (hung_up) {
        // The cable is gone: the program has let go of the port, and the next
        // operation meets the port notice at once instead of a board.
        EXPECT_EQ(rig.State().Com_Port, 0);
        clock.restart();
        EXPECT_EQ(rig.Run(Mode::Detect_ID), Op_Result::No_Port);
        EXPECT_EQ(rig.Ui().Alerts.back(), Alert_Kind::Connection_Lost);
        EXPECT_LT(clock.elapsed(), 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Board_Fault, ::testing::ValuesIn(Fault_Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The board's trouble with the last two commands of an operation: "07" (the
// success) and "04" (the end of programming mode). An end the board refused,
// garbled or left unanswered changes no result, whichever operation it closes:
// what was done and read back before it stands, the next step (the read-back
// of a program, the steps of an automatic run) goes on, and the outcome says
// what happened. A "07" the board refused fails the operation. The text of a
// success comes only once both have gone through.
struct End_Case {
    const char* Name;
    const char* Mode; // a mode, or "AUTO": erase, blank check, program, verify
    const char* Success;
};
const End_Case End_Cases[] = {
    {"Erase", "ERASE", "Erase Device Complete."},
    {"Blank", "BLANK", "Blank Chip."},
    // Followed by the verify of what it wrote, which must still run.
    {"Program", "PROGRAM", "Verify Complete."},
    {"Verify", "VERIFY", "Verify Complete."},
    {"Read", "READ", "Reading Complete."},
    {"Lock", "LOCK", "Lock bit Complete."},
    {"Detect", "DETECT_ID", "Device ID = 1E23FF"},
    {"Auto", "AUTO", "Verify Complete."},
};

struct End_Fault_Kind {
    const char* Name;
    const char* Option;
    // The option's value: the first "04" or "07" of the run, or the number
    // of the operation's first "04" among the board's commands (%K).
    const char* Value;
    Fail_Reason End; // None: the operation fails instead
    const char* Words;
};
const End_Fault_Kind End_Faults[] = {
    {"Refused", "--refuse", "04:1", Fail_Reason::Bad_Reply,
     "The board refused the end of programming mode (\"?\" to 04)."},
    {"Garbled", "--garble", "%K", Fail_Reason::Bad_Reply,
     "The board answered \"#k\" to the end of programming mode (04)."},
    {"Unanswered", "--drop", "%K", Fail_Reason::No_Answer,
     "The board did not answer the end of programming mode (04)."},
    {"Success_Refused", "--refuse", "07:1", Fail_Reason::None, "The board refused 07 (\"?\")."},
};

struct End_Cell {
    const End_Case* Op;
    const End_Fault_Kind* Fault;
};
void PrintTo(const End_Cell& c, std::ostream* os) {
    *os << c.Op->Name << "_" << c.Fault->Name;
}
std::vector<End_Cell> End_Cells() {
    std::vector<End_Cell> cells;
    for (const auto& op : End_Cases)
        for (const auto& fault : End_Faults)
            cells.push_back({&op, &fault});
    return cells;
}

// The case's job on a fresh simulator; answers its outcome.
Chip_Outcome Run_End_Case(Sim_Rig& rig, const End_Case& c) {
    App& app = rig.Application();
    const std::string mode = c.Mode;
    // FF for a verify of the erased chip; 5A for a program that reads it back.
    rig.State().Code_Buffer.Fill(mode == "VERIFY" ? "FF" : "5A");
    rig.Ui().Verify_After_Program = true;
    Set_Box(app, Box::Lock_Bit1, 1);
    for (Box box : {Box::Erase_Chip, Box::Blank_Check, Box::Program_Code, Box::Verify_Code})
        Set_Box(app, box, 1);
    rig.Ui().Activity_History.clear();
    return mode == "AUTO" ? Run_Automatic(app, Form_Job(app))
                          : Run_Operation(app, *Mode_Of(mode), Form_Job(app));
}

class End_Command : public ::testing::TestWithParam<End_Cell> {};

TEST_P(End_Command, IsSaidWithTheResultAndFailsNothing) {
    const End_Case& c = *GetParam().Op;
    const End_Fault_Kind& fault = *GetParam().Fault;

    // The traffic of the same job on a board without the fault.
    Traffic sound;
    {
        Sim_Rig rig("AT89S2051", {}, true, Short_Tick_Ms);
        ASSERT_TRUE(rig.Ready()) << rig.Problem();
        ASSERT_TRUE(Run_End_Case(rig, c).Ok()) << rig.Ui().Activity_Status;
        EXPECT_EQ(rig.Ui().Activity_Status, c.Success);
        sound = rig.Take_Commands();
    }
    const auto first_end = std::find(sound.begin(), sound.end(), "04");
    ASSERT_NE(first_end, sound.end());
    // The connection's "90" is the board's first command.
    const std::string k = std::to_string(first_end - sound.begin() + 2);
    const std::string value = std::string(fault.Value) == "%K" ? k : fault.Value;

    Sim_Rig rig("AT89S2051", {fault.Option, value}, true, Short_Tick_Ms);
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    const Chip_Outcome outcome = Run_End_Case(rig, c);
    const auto& history = rig.Ui().Activity_History;
    if (fault.End == Fail_Reason::None) {
        // The "07" of the first operation was refused: it failed there, and
        // said so without a word of success.
        EXPECT_EQ(outcome.Result, Op_Result::Failed);
        EXPECT_EQ(outcome.Why, Fail_Reason::Bad_Reply);
        EXPECT_EQ(outcome.Command, "07");
        EXPECT_EQ(rig.Ui().Activity_Status, fault.Words);
        for (const char* success :
             {"Erase Device Complete.", "Blank Chip.", "Program Chip Complete", "Verify Complete.",
              "Reading Complete.", "Lock bit Complete.", "Device ID = 1E23FF"})
            EXPECT_EQ(std::count(history.begin(), history.end(), success), 0) << success;
        EXPECT_EQ(rig.Take_Commands(), Traffic(sound.begin(), first_end + 1));
        return;
    }
    EXPECT_TRUE(outcome.Ok()) << Outcome_Words(outcome, rig.State().Job);
    EXPECT_EQ(outcome.End_Fault, fault.End);
    EXPECT_EQ(rig.Ui().Activity_Status, c.Success);
    for (const char* failure : {"Verify Fail!!!.", "Read Data Error!!!"}) {
        EXPECT_EQ(std::count(history.begin(), history.end(), failure), 0) << failure;
    }
    EXPECT_TRUE(rig.Ui().Messages.empty()) << ::testing::PrintToString(rig.Ui().Messages);
    const std::string words = Outcome_Words(outcome, rig.State().Job);
    EXPECT_TRUE(words.size() >= std::string(fault.Words).size() &&
                words.compare(words.size() - std::string(fault.Words).size(), std::string::npos,
                              fault.Words) == 0)
        << words;
    // Everything was sent as on a sound board: a program's read-back and the
    // steps after an erase ran whole.
    if (fault.End == Fail_Reason::No_Answer) rig.Sim.Wait_For_Command("04", 2000);
    EXPECT_EQ(rig.Take_Commands(), sound);
    // The board is still there for the next operation.
    EXPECT_EQ(rig.Run(Mode::Detect_ID), Op_Result::Ok);
}

INSTANTIATE_TEST_SUITE_P(Table, End_Command, ::testing::ValuesIn(End_Cells()),
                         [](const auto& info) {
                             return std::string(info.param.Op->Name) + "_" + info.param.Fault->Name;
                         });

} // namespace
} // namespace orvane::testing
