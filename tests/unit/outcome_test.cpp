// What an operation answers: why it failed, where, and what it read, from the
// job it was given alone (no window state).
#include "operations/chip.h"
#include "operations/operation.h"
#include "operations/outcome_words.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

// A board with a chip of 32 bytes of data (0x00..0x1F) that answers like the
// real one; a case may change one answer.
struct Board : Test_Rig {
    Board() {
        Ready("AT89S52");
        for (int i = 0; i < 32; ++i)
            Chip += Hex(i);
        Answer_Like_A_Board(&Chip);
        auto board = Port.Responder;
        Port.Responder = [this, board](const std::string& cmd) -> std::vector<std::string> {
            ++Sent[cmd];
            if (Tweak) {
                if (auto answer = Tweak(cmd, Sent[cmd])) return *answer;
            }
            if (cmd == "23") return {Signature + "\r"};
            if (cmd == "24") return {"E3\r"};
            return board(cmd);
        };
    }
    static std::string Hex(int byte) {
        static const char* digits = "0123456789ABCDEF";
        return {digits[byte / 16], digits[byte % 16]};
    }
    // The job of a person who chose the AT89S52 and loaded the chip's data.
    Chip_Job Job() {
        Chip_Job job = Job_For(Find_Device("AT89S52"));
        for (int i = 0; i < 32; ++i)
            Image[i].Set(Hex(i));
        job.Image = &Image;
        job.Image_End = 31;
        job.File_Name = "image.hex";
        return job;
    }

    std::string Chip;
    std::string Signature = "1E5206";
    Cell_Buffer Image;
    std::map<std::string, int> Sent;
    // Answers command `cmd` (its `nth` time) instead of the board; none: the board answers.
    std::function<std::optional<std::vector<std::string>>(const std::string&, int)> Tweak;
};

using Answer = std::optional<std::vector<std::string>>;

struct Case {
    const char* What;
    Mode Which;
    std::function<Answer(const std::string&, int)> Tweak;
    Op_Result Result;
    Fail_Reason Why;
    std::int32_t Address;
    std::string Command;
};

TEST(Outcome, SaysWhyAndWhereAModeEnded) {
    const Case cases[] = {
        {"verify that matches", Mode::Verify, nullptr, Op_Result::Ok, Fail_Reason::None, -1, ""},
        {"a byte that differs", Mode::Verify,
         [](const std::string& cmd, int nth) -> Answer {
             if (cmd == "22" && nth == 3) return std::vector<std::string>{"1011125A14151617\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Chip_Answered, 0x13, ""},
        {"a group that is not blank", Mode::Blank,
         [](const std::string& cmd, int nth) -> Answer {
             if (cmd == "28" && nth == 4) return std::vector<std::string>{"Not blank\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Chip_Answered, 0x18, ""},
        {"a write the board refuses", Mode::Program,
         [](const std::string& cmd, int) -> Answer {
             if (cmd.rfind("1108", 0) == 0) return std::vector<std::string>{"Locked\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Chip_Answered, 0x08, ""},
        {"an erase nobody answers", Mode::Erase,
         [](const std::string& cmd, int) -> Answer {
             if (cmd == "10") return std::vector<std::string>{};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::No_Answer, -1, "10"},
        {"a read that breaks off", Mode::Read,
         [](const std::string& cmd, int nth) -> Answer {
             if (cmd == "22" && nth == 2) return std::vector<std::string>{};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::No_Answer, 0x08, "22"},
        {"another chip in the socket", Mode::Detect_ID,
         [](const std::string& cmd, int) -> Answer {
             if (cmd == "23") return std::vector<std::string>{"1E2303\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Wrong_Signature, -1, ""},
    };
    for (const Case& c : cases) {
        Board board;
        board.Tweak = c.Tweak;
        const Chip_Outcome outcome = Run_Operation(board.Application, c.Which, board.Job());
        EXPECT_EQ(outcome.Result, c.Result) << c.What;
        EXPECT_EQ(outcome.Why, c.Why) << c.What;
        EXPECT_EQ(outcome.Address, c.Address) << c.What;
        EXPECT_EQ(outcome.Command, c.Command) << c.What;
    }
}

TEST(Outcome, CarriesWhatTheChipAnswered) {
    Board board;
    board.Signature = "1E2303";
    const Chip_Outcome wrong = Run_Operation(board.Application, Mode::Detect_ID, board.Job());
    EXPECT_EQ(wrong.Signature, "1E2303");

    Board other;
    other.Tweak = [](const std::string& cmd, int nth) -> Answer {
        if (cmd == "22" && nth == 3) return std::vector<std::string>{"10111213141516FF\r"};
        return std::nullopt;
    };
    const Chip_Outcome differs = Run_Operation(other.Application, Mode::Verify, other.Job());
    EXPECT_EQ(differs.Difference.Address, 0x17);
    EXPECT_EQ(differs.Difference.Group_Address, 0x10);
    EXPECT_EQ(differs.Difference.Read, "10111213141516FF");

    Board read;
    read.Tweak = [](const std::string& cmd, int) -> Answer {
        if (cmd == "24") return std::vector<std::string>{"1C\r"}; // rule B: all three bits
        return std::nullopt;
    };
    const Chip_Outcome locked = Run_Operation(read.Application, Mode::Read, read.Job());
    ASSERT_TRUE(locked.Lock.has_value());
    EXPECT_EQ(*locked.Lock, (Lock_Values{1, 1, 1}));
}

TEST(Outcome, AJobsImageIsWhatIsProgrammed) {
    Board board;
    board.State().Code_Buffer.Fill("00"); // whatever the buffer held before
    Chip_Job job = board.Job();
    ASSERT_TRUE(Run_Operation(board.Application, Mode::Program, job).Ok());
    std::vector<std::string> writes;
    for (const std::string& cmd : board.Port.Written)
        if (cmd.rfind("11", 0) == 0) writes.push_back(cmd);
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0], "110001020304050607");
    EXPECT_EQ(writes[3], "1118191A1B1C1D1E1F");
}

TEST(Outcome, TheAutomaticRunNamesTheStepItEndedOn) {
    Board board;
    board.Tweak = [](const std::string& cmd, int nth) -> Answer {
        if (cmd == "22" && nth == 2) return std::vector<std::string>{"FFFFFFFFFFFFFFFF\r"};
        return std::nullopt;
    };
    Chip_Job job = board.Job();
    job.Steps = {Step::Detect, Step::Erase, Step::Blank, Step::Program, Step::Verify, Step::Lock};
    job.Lock = Lock_Level_Bits(1);
    const Chip_Outcome outcome = Run_Automatic(board.Application, job);
    EXPECT_EQ(outcome.Result, Op_Result::Failed);
    EXPECT_EQ(outcome.Last_Step, Step::Verify);
    EXPECT_EQ(outcome.Why, Fail_Reason::Chip_Answered);
    EXPECT_EQ(outcome.Address, 0x08);
    EXPECT_EQ(board.Sent["1401"], 0); // the lock step never ran

    Board idle;
    Chip_Job nothing = idle.Job();
    const Chip_Outcome none = Run_Automatic(idle.Application, nothing);
    EXPECT_FALSE(none.Ok());
    EXPECT_EQ(none.Why, Fail_Reason::No_Steps);
    EXPECT_EQ(Verdict_Of(none), Verdict::Did_Nothing);
    EXPECT_FALSE(none.Last_Step.has_value());
    EXPECT_TRUE(idle.Port.Written.empty());
}

TEST(Outcome, AStopEndsTheWalkWhereItWas) {
    Board board;
    board.Ui.On_Pump = [&] {
        if (board.Sent["28"] == 2) Request_Stop(board.Application);
    };
    const Chip_Outcome outcome = Run_Operation(board.Application, Mode::Blank, board.Job());
    EXPECT_EQ(outcome.Result, Op_Result::Failed);
    EXPECT_EQ(outcome.Why, Fail_Reason::Stopped);
    EXPECT_EQ(outcome.Address, 0x10); // the first group it did not check
}

TEST(Outcome, NoPortAndARefusedJobSendNothing) {
    Board board;
    board.Ready("AT89S52", 0);
    const Chip_Outcome no_port = Run_Operation(board.Application, Mode::Erase, board.Job());
    EXPECT_EQ(no_port.Result, Op_Result::No_Port);
    EXPECT_EQ(no_port.Why, Fail_Reason::Nothing_To_Do);

    Board big;
    Chip_Job job = big.Job();
    job.Image_End = 0x2000; // one byte past the AT89S52
    const Chip_Outcome too_big = Run_Operation(big.Application, Mode::Program, job);
    EXPECT_EQ(too_big.Result, Op_Result::Failed);
    EXPECT_EQ(too_big.Why, Fail_Reason::Nothing_To_Do);
    EXPECT_TRUE(big.Port.Written.empty());
    EXPECT_TRUE(board.Port.Written.empty());
}

// The signature in words: a known chip by name (four- and six-digit
// signatures), an empty socket, a chip the catalogue does not know.
TEST(Outcome, AWrongChipIsNamedByItsSignature) {
    struct Case {
        const char* Found;
        const char* Expected_Chip;
        const char* Says;
    };
    const Case cases[] = {
        {"1E23FF", "AT89S52", "the socket holds 1E23FF (AT89S2051), not an AT89S52"},
        {"1E72FF", "AT89S52", "the socket holds 1E72FF (AT89S8252), not an AT89S52"},
        {"FFFFFF", "AT89S2051", "the socket holds FFFFFF (no chip), not an AT89S2051"},
        {"000000", "AT89S2051", "the socket holds 000000 (no chip), not an AT89S2051"},
        {"1E99AA", "AT89S2051", "the socket holds 1E99AA (an unknown chip), not an AT89S2051"},
        {"", "AT89S2051", "the socket holds no chip that answers, not an AT89S2051"},
    };
    for (const Case& c : cases) {
        Chip_Outcome outcome;
        outcome.Result = Op_Result::Failed;
        outcome.Why = Fail_Reason::Wrong_Signature;
        outcome.Signature = c.Found;
        EXPECT_EQ(Wrong_Chip_Text(outcome, Find_Device(c.Expected_Chip)), c.Says) << c.Found;
    }
}

// One verdict for every ending, the one Ok() answers.
TEST(Outcome, EveryEndingHasOneVerdict) {
    struct Case {
        Op_Result Result;
        Fail_Reason Why;
        Verdict Expected;
    };
    const Case cases[] = {
        {Op_Result::Ok, Fail_Reason::None, Verdict::Passed},
        {Op_Result::Failed, Fail_Reason::Chip_Answered, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::No_Answer, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::Port_Lost, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::Wrong_Signature, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::Stopped, Verdict::Stopped},
        {Op_Result::No_Port, Fail_Reason::Nothing_To_Do, Verdict::Did_Nothing},
        {Op_Result::Failed, Fail_Reason::Nothing_To_Do, Verdict::Did_Nothing},
        {Op_Result::Failed, Fail_Reason::Refused, Verdict::Did_Nothing},
        {Op_Result::Failed, Fail_Reason::No_Steps, Verdict::Did_Nothing},
        {Op_Result::Failed, Fail_Reason::No_Lock_Bits, Verdict::Did_Nothing},
        {Op_Result::Failed, Fail_Reason::No_Image, Verdict::Did_Nothing},
    };
    for (const Case& c : cases) {
        Chip_Outcome outcome;
        outcome.Result = c.Result;
        outcome.Why = c.Why;
        EXPECT_EQ(Verdict_Of(outcome), c.Expected) << Reason_Text(c.Why);
        EXPECT_EQ(outcome.Ok(), c.Expected == Verdict::Passed) << Reason_Text(c.Why);
        EXPECT_EQ(std::string(Did_Nothing_Text(outcome)).empty(),
                  c.Expected != Verdict::Did_Nothing)
            << Reason_Text(c.Why);
    }
}

} // namespace
