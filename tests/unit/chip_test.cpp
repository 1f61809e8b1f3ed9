// Chip operations, the sequencer and the automatic run against a scripted board.
#include "base/image_sums.h"
#include "base/intel_hex.h"
#include "operations/chip.h"
#include "operations/chip_select.h"
#include "operations/code_edit.h"
#include "operations/image_file.h"
#include "operations/outcome_words.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using orvane::testing::Run_Auto;
using orvane::testing::Run_Lock_Read;
using orvane::testing::Run_Mode;
using orvane::testing::Test_Rig;

namespace {

using Lines = std::vector<std::string>;

// A scripted board: answers the identity, "Ok" to writes and blank checks,
// reads back what was written, and the lock byte it is given.
struct Board_Rig : Test_Rig {
    // The responder keeps this rig's address, so a rig has to stay where it was built: a copy
    // would go on answering from the first one's Chip and Offset. Tests that need other replies
    // replace Port.Responder after construction.
    explicit Board_Rig(const std::string& chip = "AT89S52") {
        Ready(chip);
        Port.Responder = [this](const std::string& cmd) { return Answer(cmd); };
    }
    std::vector<std::string> Answer(const std::string& cmd) {
        // Offset counts hex characters, not bytes, so one group of eight bytes moves it by 16.
        // This command takes it back to zero, and without that a read-back after a write would
        // start where the writing ended.
        if (cmd == "160000") Offset = 0;
        if (cmd == "23") return {Signature + "\r"};
        if (cmd == "24") return {Lock_Reply + "\r"};
        if (cmd == "28") return {(Blank ? "Ok" : "Not blank") + std::string("\r")};
        if (cmd == "22") {
            // Beyond what Chip holds, the board answers erased bytes. A group that is only partly
            // there is replaced whole: with 20 characters in Chip, the second read gives sixteen
            // F's and the last four stored characters do not show.
            std::string group = Offset < Chip.size() ? Chip.substr(Offset, 16) : "";
            Offset += 16;
            if (group.size() < 16) group = "FFFFFFFFFFFFFFFF";
            return {group + "\r"};
        }
        if (cmd.rfind("11", 0) == 0) {
            // The string grows to take the group before the replace, because replace throws when
            // its start lies past the end. The first write on an empty Chip makes it 16 characters
            // long, the second 32.
            if (Offset + 16 > Chip.size()) Chip.resize(Offset + 16, 'F');
            Chip.replace(Offset, 16, cmd.substr(2));
            Offset += 16;
            return {"Ok\r"};
        }
        if (cmd.rfind("14", 0) == 0) return {"Ok\r"};
        return {"Ok\r"};
    }
    // Only the chip commands, without the select code, "03", "07" and "04".
    Lines Written() const { return Port.Written; }

    // The flash as hex text, two characters a byte, so the byte at address a sits at 2 * a. It
    // starts empty, which reads as erased. An erase command is answered "Ok" but leaves this text
    // as it is.
    std::string Chip;
    std::size_t Offset = 0;
    std::string Signature = "1E5206";
    std::string Lock_Reply = "E3";
    // Decides the answer to "28" alone; it is not worked out from Chip, so a test can have a chip
    // with data pass the blank check, or an empty one fail it.
    bool Blank = true;
};

Lines Head(const std::string& select) {
    return {select, "03"};
}

TEST(Sequencer, EachChipModeSendsItsTraffic) {
    struct Case {
        Mode mode;
        Op_Result result;
        std::string status;
        Lines middle; // between "03" and the end
        bool sends_07;
    };
    const std::vector<Case> cases = {
        {Mode::Erase, Op_Result::Ok, "Erase Device Complete.", {"10"}, true},
        {Mode::Detect_ID, Op_Result::Ok, "Device ID = 1E5206", {"23"}, true},
    };
    for (const auto& c : cases) {
        Board_Rig rig;
        EXPECT_EQ(Run_Mode(rig.Application, c.mode), c.result) << Mode_Text(c.mode);
        // The whole traffic is compared, not just the middle, so an extra or missing command
        // anywhere in the run fails the case. An erase here is select, "03", "10", "07", "04".
        Lines expected = Head("010121000000");
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        if (c.sends_07) expected.push_back("07");
        expected.push_back("04");
        EXPECT_EQ(rig.Written(), expected) << Mode_Text(c.mode);
        EXPECT_EQ(rig.Ui.Activity_Status, c.status) << Mode_Text(c.mode);
    }
}

// A run that has nothing to work with sends nothing and says why; it is
// neither a pass nor a failure.
TEST(Sequencer, ARunWithNothingToDoSendsNothing) {
    // Each case takes away one thing the run needs. The outcome has to carry the reason, the
    // verdict and the words for it, while the port stays silent and no alert is raised.
    struct Case {
        const char* what;
        bool automatic;
        Mode mode;
        bool empty_buffer;
        Fail_Reason why;
        const char* says;
    };
    const Case cases[] = {
        {"LOCK with no lock bit", false, Mode::Lock, false, Fail_Reason::No_Lock_Bits,
         "Tick a lock bit first"},
        {"PROG with nothing loaded", false, Mode::Program, true, Fail_Reason::No_Image,
         "Load a file first"},
        {"VERIFY with nothing loaded", false, Mode::Verify, true, Fail_Reason::No_Image,
         "Load a file first"},
        {"AUTO with no step", true, Mode::Program, false, Fail_Reason::No_Steps, "No step ticked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board_Rig rig;
        // A rig counts as having something to program until its Buffer record is reset, so the two
        // cases about a missing file clear it before the job is formed.
        if (c.empty_buffer) rig.State().Buffer = {};
        const Chip_Job job = Form_Job(rig.Application);
        const Chip_Outcome outcome = c.automatic ? Run_Automatic(rig.Application, job)
                                                 : Run_Operation(rig.Application, c.mode, job);
        EXPECT_EQ(outcome.Why, c.why);
        EXPECT_EQ(Verdict_Of(outcome), Verdict::Did_Nothing);
        EXPECT_STREQ(Did_Nothing_Text(outcome), c.says);
        EXPECT_TRUE(rig.Port.Written.empty());
        EXPECT_TRUE(rig.Ui.Alerts.empty());
    }
    // Bytes typed into an empty buffer are something to program.
    Board_Rig typed("AT89S2051");
    typed.State().Buffer = {};
    ASSERT_TRUE(Edit_Code_Cell(typed.Application, 0x10, "A5"));
    EXPECT_EQ(Run_Mode(typed.Application, Mode::Program), Op_Result::Ok);
    // Select and "03", then "160000", then 0x800 / 8 = 256 groups, then "07" and "04". One typed
    // byte thus programs the whole chip, and the total leaves no room for reads: PROG on its own
    // does not read back.
    EXPECT_EQ(typed.Port.Written.size(), 2u + 1 + 256 + 2);
}

TEST(Sequencer, TransfersCoverTheChipInEightByteGroups) {
    Board_Rig rig("AT89S2051"); // top 7FF: 256 groups
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Blank), Op_Result::Ok);
    Lines w = rig.Written();
    // The same sum as for programming: two commands to open, one to set the address, 256 blank
    // checks and two to close.
    ASSERT_EQ(w.size(), 2u + 1 + 256 + 2);
    EXPECT_EQ(w[0], "010104000000");
    EXPECT_EQ(w[2], "160000");
    EXPECT_EQ(w[3], "28");
    EXPECT_EQ(w[w.size() - 2], "07");
    EXPECT_EQ(w.back(), "04");
    EXPECT_EQ(rig.Ui.Activity_Status, "Blank Chip.");
    EXPECT_EQ(rig.Ui.Progress_Max, 0x7FF);
    // Progress is given as the address where a group starts, so the last value is 255 * 8 = 0x7F8
    // and stays short of the maximum, 0x7FF. It moves once a group, 256 times in all.
    EXPECT_EQ(rig.Ui.Progress_Value, 0x7F8);
    EXPECT_EQ(rig.Ui.Progress_Updates, 256);
}

TEST(Sequencer, NoPortSendsNothingAndAnswersEmpty) {
    for (Mode mode : {Mode::Read, Mode::Erase, Mode::Blank, Mode::Program, Mode::Verify, Mode::Lock,
                      Mode::Detect_ID}) {
        Board_Rig rig;
        // Making the rig ready again with 0 as the second argument leaves it without an open port,
        // which the alert below confirms.
        rig.Ready("AT89S52", 0);
        // LOCK with no bit ticked would stop with No_Lock_Bits, as the test above shows. The tick
        // gives that mode real work, so that the port is what stops it.
        Set_Box(rig.Application, Box::Lock_Bit1, 1);
        const Chip_Outcome outcome =
            Run_Operation(rig.Application, mode, Form_Job(rig.Application));
        EXPECT_EQ(outcome.Result, Op_Result::No_Port) << Mode_Text(mode);
        EXPECT_EQ(outcome.Why, Fail_Reason::Nothing_To_Do) << Mode_Text(mode);
        EXPECT_TRUE(rig.Port.Written.empty()) << Mode_Text(mode);
        EXPECT_EQ(rig.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Port_Not_Open}));
        EXPECT_EQ(rig.Ui.Activity_Status, "") << Mode_Text(mode);
    }
}

TEST(Sequencer, FileModesNeedNoPort) {
    Board_Rig rig;
    rig.Ready("AT89S52", 0);
    EXPECT_EQ(Run_Mode(rig.Application, Mode::View_Code), Op_Result::Ok);
    EXPECT_EQ(rig.Ui.Code_Window_Shown, 1);
    // A cancelled dialog still counts as Ok: the user's choice not to load is no failure.
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Load), Op_Result::Ok); // dialog cancelled
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Save), Op_Result::Ok);
    EXPECT_EQ(rig.Ui.Activity_Status, "Saving File .....");
    EXPECT_TRUE(rig.Port.Written.empty());
    EXPECT_TRUE(rig.Ui.Alerts.empty());
}

TEST(Sequencer, ThePauseAfterTheStartCommandLastsAFifthOfASecond) {
    Board_Rig rig;
    // Starting both at -1 keeps the test honest: if neither command were sent the difference would
    // be 0, not 200, and the check would fail.
    std::int64_t start_answered = -1, next_sent = -1;
    // The rig's own responder is copied before it is replaced, so the new one can note the time
    // and still pass each command on. Calling Port.Responder from inside would call itself without
    // end.
    auto answer = rig.Port.Responder;
    rig.Port.Responder = [&](const std::string& cmd) {
        if (cmd == "03") start_answered = rig.Ui.Clock_Ms;
        if (cmd == "10") next_sent = rig.Ui.Clock_Ms;
        return answer(cmd);
    };
    Run_Mode(rig.Application, Mode::Erase);
    EXPECT_EQ(next_sent - start_answered, 200);
}

struct Page_Case {
    int code_end, expected_end;
};
class Page_Extension : public ::testing::TestWithParam<Page_Case> {};
// Program_Code is called directly here, without the sequencer, so no select, "03", "07" or "04"
// appears in the traffic and the test has to fill State().Job itself.
TEST_P(Page_Extension, CarriesTheRangeOnePageFurther) {
    Board_Rig rig("AT89S2051"); // page 32, top 7FF
    // A file name makes the run follow Code_End. Without one the whole chip is programmed, and all
    // four cases would end at 0x7FF.
    rig.Ui.File_Name = "loaded.hex";
    rig.State().Code_End = GetParam().code_end;
    rig.State().Job = Form_Job(rig.Application);
    ASSERT_TRUE(Program_Code(rig.Application));
    EXPECT_EQ(rig.State().Code_End, GetParam().expected_end);
    // The end is an inclusive address, hence the + 1: for 0x41F it is 1055 / 8 = 131, so 132
    // groups, and 133 commands with the "160000" before them.
    const int groups = GetParam().expected_end / 8 + 1;
    EXPECT_EQ(static_cast<int>(rig.Port.Written.size()), 1 + groups);
}
// With a page of 0x20, 0x3FF moves to 0x41F and 0x7DF lands exactly on the top, 0x7FF. From 0x7E0
// the sum would be 0x800, one past the chip, so it is held at the top; 0x7FF stays where it is.
INSTANTIATE_TEST_SUITE_P(Table, Page_Extension,
                         ::testing::Values(Page_Case{0x7DF, 0x7FF}, Page_Case{0x7E0, 0x7FF},
                                           Page_Case{0x3FF, 0x41F}, Page_Case{0x7FF, 0x7FF}));

TEST(Program, TheLastGroupReachesPastCodeEndAndEmptyCellsGoAsFF) {
    Board_Rig rig("AT89S52"); // no pages
    auto& s = rig.State();
    s.Code_Buffer[0].Set("12");
    s.Code_Buffer[1].Set("a");  // one character: not a byte
    s.Code_Buffer[8].Set("3c"); // lower case goes as it is
    // An end inside the second group: 9 / 8 + 1 = 2 groups go out, covering cells 0 to 15, and the
    // cells past 9 are sent along with the rest of their group.
    s.Code_End = 9;
    rig.Ui.File_Name = "f.hex";
    rig.State().Job = Form_Job(rig.Application);
    ASSERT_TRUE(Program_Code(rig.Application));
    EXPECT_EQ(rig.Port.Written, (Lines{"160000", "1112FFFFFFFFFFFFFF", "113cFFFFFFFFFFFFFF"}));
}

TEST(Program, WithNoFileNameCoversTheWholeChip) {
    Board_Rig rig("AT89S2051");
    // This end must be ignored and then overwritten: it would give three groups, while the run
    // sends 256 and leaves Code_End at the top of the chip.
    rig.State().Code_End = 0x10;
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Program), Op_Result::Ok);
    EXPECT_EQ(rig.State().Code_End, 0x7FF);
    EXPECT_EQ(rig.Port.Written.size(), 2u + 1 + 256 + 2);
    EXPECT_EQ(rig.Ui.Activity_Status, "Program Chip Complete");
}

TEST(Program, AGroupThatIsNotAcknowledgedFails) {
    // "ok" is no reply of the board's: a line fault, named with the write it
    // answered.
    Board_Rig rig("AT89S52");
    int writes = 0;
    rig.Port.Responder = [&](const std::string& cmd) -> Lines {
        // Groups go to 0x0000, 0x0008 and 0x0010, so spoiling the third write is what puts 0x0010
        // in the message. The reply differs from a good one in letter case alone, which shows that
        // the acknowledgement is matched exactly.
        if (cmd.rfind("11", 0) == 0 && ++writes == 3) return {"ok\r"};
        return {"Ok\r"};
    };
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Program), Op_Result::Failed);
    EXPECT_EQ(rig.Ui.Activity_Status, "The board answered \"ok\" to 11 at 0x0010.");
    // The history gets the general verdict first and the particular reason second, so the reason
    // is what stays in the status line.
    EXPECT_EQ(Lines(rig.Ui.Activity_History.end() - 2, rig.Ui.Activity_History.end()),
              (Lines{"Program Chip Fail!!!", "The board answered \"ok\" to 11 at 0x0010."}));
    EXPECT_EQ(rig.Port.Written.back(), "04");
    // The end command follows the refused write directly: no further group is sent, and "07",
    // which closes a successful run, is left out.
    EXPECT_EQ(rig.Port.Written[rig.Port.Written.size() - 2].substr(0, 2), "11");
}

TEST(Verify, LetterCaseIsNotDataAndAMismatchSaysWhere) {
    Board_Rig rig("AT89S52");
    auto& s = rig.State();
    rig.Ui.File_Name = "f.hex";
    rig.Ui.Auto_Reload = false; // the buffer as made here, not the file
    // The end is inclusive: 0x00 to 0x17 is 24 bytes, three groups, which is why the chip is given
    // 48 characters.
    s.Code_End = 0x17;
    for (int a = 0; a <= 0x17; ++a)
        s.Code_Buffer[a].Set("ab");
    rig.Chip = std::string(48, 'A');
    rig.Chip.replace(2, 2, "AB"); // still equal bytes
    for (int i = 0; i < 48; i += 2)
        rig.Chip.replace(static_cast<std::size_t>(i), 2, "AB");
    EXPECT_TRUE(Verify_Code(rig.Application));
    // An Address of -1 means that no difference is recorded, since 0 is a real address.
    EXPECT_EQ(s.Verify_Fail.Address, -1);

    // Both bad bytes lie in the group at 0x08, so the test can tell the first difference from the
    // full list. The factor 2 turns an address into a place in the hex text: 0x0B is character 22.
    rig.Chip.replace(2 * 0x0B, 2, "A0");
    rig.Chip.replace(2 * 0x0D, 2, "00");
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Verify), Op_Result::Failed);
    EXPECT_EQ(rig.Ui.Activity_Status, "Verify Fail!!!.");
    EXPECT_EQ(s.Verify_Fail.Address, 0x0B);
    // The group is the one that holds the first difference, with its start rounded down to a
    // multiple of eight: 0x0B gives 0x08. Both sides are kept as they were spelled, the buffer's
    // in lower case and the chip's in upper.
    EXPECT_EQ(s.Verify_Fail.Group_Address, 0x08);
    EXPECT_EQ(s.Verify_Fail.Expected, "abababababababab");
    EXPECT_EQ(s.Verify_Fail.Read, "ABABABA0AB00ABAB");
    // The comparison goes on after the first difference to the end of the group, so 0x0D is listed
    // as well, while Address keeps the first.
    EXPECT_EQ(s.Verify_Fail.Mismatches, (std::vector<std::int32_t>{0x0B, 0x0D}));
}

TEST(Verify, ACellThatIsNotAByteComparesAsFF) {
    Board_Rig rig("AT89S52");
    rig.Ui.File_Name = "f.hex";
    // One group of cells that were not set by the test, against eight erased bytes. Programming
    // sends such cells as FF, so comparing them in any other way would fail a chip that was
    // written correctly.
    rig.State().Code_End = 7;
    rig.Chip = "FFFFFFFFFFFFFFFF";
    EXPECT_TRUE(Verify_Code(rig.Application));
}

TEST(Reads, AMissingOrGarbledReplyIsAReadErrorAndNeverData) {
    // In turn: no characters, two too many, two too few, and the right length with a G that is no
    // hex digit. Length and digits both have to be checked.
    for (const std::string bad : {"", "0102030405060708FF", "01020304050607", "0102030405060G08"}) {
        Board_Rig rig("AT89S2051");
        rig.State().Code_Buffer.Fill("5A");
        int reads = 0;
        rig.Port.Responder = [&](const std::string& cmd) -> Lines {
            // The fifth read is spoiled, and reads step by eight from zero: 4 * 8 = 0x20, the
            // address in the messages. The four good groups before it matter too, as their data
            // must not reach the buffer when the read fails.
            if (cmd == "22") return {(++reads == 5 ? bad : std::string("0011223344556677")) + "\r"};
            if (cmd == "24") return {"FF\r"};
            return {"Ok\r"};
        };
        EXPECT_EQ(Run_Mode(rig.Application, Mode::Read), Op_Result::Failed) << bad;
        // A reply that never came is the board's silence, and one of another
        // form a line fault: neither is the chip's.
        EXPECT_EQ(rig.Ui.Activity_Status,
                  bad.empty() ? "The board did not answer 22 at 0x0020."
                              : "The board answered \"" + bad + "\" to 22 at 0x0020.");
        EXPECT_EQ(rig.Ui.Messages, (Lines{"Read Data Error!!!"}));
        EXPECT_EQ(rig.Port.Written.back(), "04");
        // "07" belongs to a run that went through. A failed one ends with "04" alone.
        EXPECT_EQ(std::count(rig.Port.Written.begin(), rig.Port.Written.end(), "07"), 0);
        EXPECT_EQ(rig.State().Code_Buffer[0].Text(), "5A") << "a failed read keeps the buffer";

        rig.Ui.Messages.clear();
        reads = 0;
        rig.Ui.File_Name = "f.hex";
        rig.State().Code_End = 0x7FF;
        rig.State().Code_Buffer.Fill("00");
        EXPECT_FALSE(Verify_Code(rig.Application)) << bad;
    }
}

// The lock bits read come back in the outcome; the boxes keep the ticks the
// next LOCK writes.
TEST(Reads, AGoodReadFillsTheBufferAndLeavesTheLockBoxes) {
    Board_Rig rig("AT89S52");
    // One group of data; the rig answers FF for the rest. The lower-case half shows that the
    // buffer keeps the board's spelling, and cell 8, the first past the data, has to come out as
    // "FF".
    rig.Chip = "0123456789abcdef";
    rig.Lock_Reply = "0C"; // rule B: bits 2 and 3 set -> Lock Bit1 and Lock Bit2
    Set_Box(rig.Application, Box::Lock_Bit3, 1); // the rules tick all three
    const Chip_Outcome outcome =
        Run_Operation(rig.Application, Mode::Read, Form_Job(rig.Application));
    EXPECT_EQ(outcome.Result, Op_Result::Ok);
    ASSERT_TRUE(outcome.Lock.has_value());
    // 0C is 1100 in binary, bits 2 and 3, which gives Lock Bit1 and Lock Bit2 and not the third.
    // The ticked boxes hold 1, 1, 1, so the two cannot be mistaken for each other.
    EXPECT_EQ(*outcome.Lock, (Lock_Values{1, 1, 0}));
    EXPECT_EQ(rig.State().Code_Buffer[0].Text(), "01");
    EXPECT_EQ(rig.State().Code_Buffer[7].Text(), "ef"); // kept as the board sent it
    EXPECT_EQ(rig.State().Code_Buffer[8].Text(), "FF");
    EXPECT_EQ(rig.State().Code_End, 0x1FFF);
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        EXPECT_EQ(rig.Ui.Get_Box(box), 1);
    EXPECT_EQ(rig.Ui.Activity_Status, "Reading Complete.");
    Lines w = rig.Port.Written;
    EXPECT_EQ(Lines(w.end() - 3, w.end()), (Lines{"24", "07", "04"}));
}

TEST(Lock, OneAttemptWhenTheReadBackAgrees) {
    Board_Rig rig("AT89S52");
    Set_Box(rig.Application, Box::Lock_Bit1, 1);
    rig.Lock_Reply = "04"; // rule B: bit 2 set -> Lock Bit1
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Lock), Op_Result::Ok);
    // The write carries 01 for Lock Bit1 alone, and "24" reads it back at once. As the first
    // answer agrees, "1401" is sent a single time and the run closes normally.
    EXPECT_EQ(rig.Port.Written, (Lines{"010121000000", "03", "1401", "24", "07", "04"}));
    EXPECT_EQ(rig.Ui.Activity_Status, "Lock bit Complete.");
}

TEST(Lock, TenAttemptsWhenTheReadBackNeverAgrees) {
    Board_Rig rig("AT89S52");
    Set_Box(rig.Application, Box::Lock_Bit3, 1);
    // The board keeps reporting Lock Bit1 alone while all three are asked for, so no attempt can
    // succeed.
    rig.Lock_Reply = "04";
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Lock), Op_Result::Failed);
    Lines expected = {"010121000000", "03"};
    for (int i = 0; i < 10; ++i)
        expected.insert(expected.end(), {"1407", "24", "23"});
    expected.push_back("04");
    EXPECT_EQ(rig.Port.Written, expected);
    EXPECT_EQ(rig.Ui.Activity_Status, "Lock bit Fail!!!.");
}

TEST(Lock, NoAnswerIsNeverALock) {
    // Rule B decodes an all-ones byte as all three bits set: a silent board
    // must not pass for a chip locked at level 3.
    Board_Rig rig("AT89S52");
    Set_Box(rig.Application, Box::Lock_Bit3, 1);
    // The reply is then a bare carriage return, with no digits to decode. It has to count as a
    // failed read-back and not be turned into a lock value.
    rig.Lock_Reply = "";
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Lock), Op_Result::Failed);
}

TEST(Detect_Id, FourCharacterSignatures) {
    Board_Rig rig("AT89S8252");
    rig.Signature = "1E72FF";
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Detect_ID), Op_Result::Ok);
    // The board sends six characters for this chip too, but its signature is the first four, so
    // the trailing FF must be neither compared nor shown.
    EXPECT_EQ(rig.Ui.Activity_Status, "Device ID = 1E72");
}

TEST(Detect_Id, AChipThatAnswersFFIsAskedTwice) {
    Board_Rig rig("AT89S52");
    rig.Signature = "FFFFFF";
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Detect_ID), Op_Result::Failed);
    EXPECT_EQ(rig.Ui.Activity_Status, "Device ID = Not Correct Device. [FFFFFF]");
    // One FF answer is not taken as final: the identity is asked for a second time, and the run
    // fails when that answer is no better.
    EXPECT_EQ(std::count(rig.Port.Written.begin(), rig.Port.Written.end(), "23"), 2);
    EXPECT_EQ(rig.Port.Written.back(), "04");
}

TEST(Erase, NoAnswerIsNotAnErase) {
    Board_Rig rig("AT89S52");
    rig.Port.Responder = [](const std::string& cmd) -> Lines {
        // An empty list is no reply at all, unlike an empty string with a carriage return, which
        // is a reply with nothing in it. The message therefore says that the board did not answer.
        if (cmd == "10") return {};
        return {"Ok\r"};
    };
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Erase), Op_Result::Failed);
    EXPECT_EQ(rig.Ui.Activity_Status, "The board did not answer 10.");
    EXPECT_EQ(rig.Port.Written.back(), "04");
}

TEST(One_At_A_Time, ASecondOperationIsRefusedAndSendsNothing) {
    Board_Rig rig("AT89S2051");
    std::vector<Op_Result> nested;
    std::size_t written_before = 0, written_after = 0;
    rig.Ui.On_Pump = [&] {
        // The pump is called again and again during the blank check. The size picks one moment in
        // the middle of the run, and the filled list keeps the three calls from being made a
        // second time.
        if (!nested.empty() || rig.Port.Written.size() != 10) return;
        written_before = rig.Port.Written.size();
        nested = {Run_Mode(rig.Application, Mode::Erase), Run_Auto(rig.Application),
                  Run_Lock_Read(rig.Application)};
        written_after = rig.Port.Written.size();
    };
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Blank), Op_Result::Ok);
    // A refusal is a plain Failed for the button modes, the automatic run and the lock read alike,
    // while the outer blank check still ends Ok.
    EXPECT_EQ(nested, std::vector<Op_Result>(3, Op_Result::Failed));
    EXPECT_EQ(written_before, written_after);
    // Refused calls must leave the busy flag alone. If one of them cleared it on its way out, the
    // history would have more entries and the running operation would no longer be guarded.
    EXPECT_EQ(rig.Ui.Busy_History, (std::vector<bool>{true, false}));
    EXPECT_FALSE(rig.State().Busy);
}

TEST(One_At_A_Time, AStopRequestEndsAfterTheCurrentExchangeWithTheEndCommand) {
    Board_Rig rig("AT89S52");
    rig.Ui.On_Pump = [&] {
        // Twenty commands are the select, "03", "160000" and 17 groups, so the request falls well
        // inside the transfer. Exactly one more command may follow, the "04" that ends the run.
        if (rig.Port.Written.size() == 20) rig.State().Stop_Requested = true;
    };
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Program), Op_Result::Failed);
    EXPECT_EQ(rig.Port.Written.size(), 21u);
    EXPECT_EQ(rig.Port.Written.back(), "04");
}

class Auto_Run : public ::testing::Test {
  protected:
    // One record with four bytes at address 0. Its last byte brings the record's sum to zero
    // modulo 256: 04 + 12 + 34 + 56 + 78 is 0x118, and E8 completes it to 0x200. New data needs a
    // new last byte, or the load fails.
    void SetUp() override { Write_File(":0400000012345678E8\r\n:00000001FF\r\n"); }
    void Write_File(const std::string& text) { orvane::testing::Write_Text(file, text); }
    std::size_t Count(const Lines& w, const std::string& cmd) {
        return static_cast<std::size_t>(std::count(w.begin(), w.end(), cmd));
    }
    // The folder has to be declared before the path, because members are initialised in the order
    // of their declaration and the path is made from the folder.
    orvane::testing::Temp_Folder dir;
    std::string file = dir.File("code.hex");
};

TEST_F(Auto_Run, ReloadsBeforeProgramAndVerifiesOnlyAfterASuccess) {
    Board_Rig rig("AT89S52");
    ASSERT_TRUE(Load_Hex_File(rig.Application, file));
    Set_Box(rig.Application, Box::Program_Code, 1);
    Set_Box(rig.Application, Box::Verify_Code, 1);
    Write_File(":0400000087654321AC\r\n:00000001FF\r\n"); // changed on disk since
    EXPECT_EQ(Run_Auto(rig.Application), Op_Result::Ok);
    // The bytes on the chip are those of the rewritten file, not the ones loaded at first, so the
    // reload took place before the first group went out.
    EXPECT_EQ(rig.Chip.substr(0, 8), "87654321");
    EXPECT_EQ(rig.Ui.Activity_Status, "Verify Complete.");
    // Program and Verify each open with "03" and close with "04", hence two of both.
    EXPECT_EQ(Count(rig.Port.Written, "03"), 2u);
    EXPECT_EQ(Count(rig.Port.Written, "04"), 2u);
}

// "Verify after program" reads back what the Program step wrote when no
// Verify step follows (and before a lock could bar reading it); a write that
// nobody read back is no pass.
TEST_F(Auto_Run, AProgramStepIsReadBackUnlessTheReadBackIsOff) {
    // The file's four bytes fit in one group, so a single "22" is a complete read-back and two
    // would mean that the chip was read twice.
    struct Case {
        const char* Name;
        std::vector<Box> Ticked;
        bool Verify_After;
        bool Chip_Keeps_Old_Bytes; // the writes are answered "Ok", nothing changes
        Verdict Expected;
        std::size_t Reads; // "22" sent
    };
    const Case cases[] = {
        {"program, read back", {Box::Program_Code}, true, false, Verdict::Passed, 1},
        {"program over old data", {Box::Program_Code}, true, true, Verdict::Failed, 1},
        {"program, read-back off", {Box::Program_Code}, false, true, Verdict::Unverified, 0},
        {"program and verify: one read-back",
         {Box::Program_Code, Box::Verify_Code},
         true,
         false,
         Verdict::Passed,
         1},
        {"program and lock: read back before the lock",
         {Box::Program_Code, Box::Lock_Bit},
         true,
         false,
         Verdict::Passed,
         1},
        {"program and lock, read-back off",
         {Box::Program_Code, Box::Lock_Bit},
         false,
         false,
         Verdict::Unverified,
         0},
        {"erase alone writes nothing to read back",
         {Box::Erase_Chip},
         true,
         false,
         Verdict::Passed,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board_Rig rig("AT89S52");
        ASSERT_TRUE(Load_Hex_File(rig.Application, file));
        rig.Ui.Verify_After_Program = c.Verify_After;
        // This box says which bit to lock; the lock step itself runs only in the cases that list
        // Box::Lock_Bit. The reply on the next line agrees with it, so those cases do not fail at
        // the lock.
        Set_Box(rig.Application, Box::Lock_Bit1, 1);
        rig.Lock_Reply = "04"; // Lock Bit1 set, as the lock step asks
        for (Box b : c.Ticked)
            Set_Box(rig.Application, b, 1);
        // Old data that differs from the file at the first byte, 00 against 12. A chip that keeps
        // it must fail at address 0, and an erased or empty one would not show this as clearly.
        rig.Chip = "0000000000000000";
        if (c.Chip_Keeps_Old_Bytes)
            rig.Port.Responder = [&rig](const std::string& cmd) -> Lines {
                // The write is acknowledged but not passed to the rig, so Chip keeps its zeros.
                // The replies alone cannot reveal that; only reading back does.
                if (cmd.rfind("11", 0) == 0) return {"Ok\r"};
                return rig.Answer(cmd);
            };
        const Chip_Outcome outcome = Run_Automatic(rig.Application, Form_Job(rig.Application));
        EXPECT_EQ(Verdict_Of(outcome), c.Expected);
        // Ok is stricter than the absence of a failure: an unverified run is not Ok either.
        EXPECT_EQ(outcome.Ok(), c.Expected == Verdict::Passed);
        const Lines& w = rig.Port.Written;
        EXPECT_EQ(Count(w, "22"), c.Reads);
        if (c.Expected == Verdict::Failed) {
            EXPECT_EQ(outcome.Difference.Address, 0);
        }
        // The read-back comes before the lock is written.
        const bool locks =
            std::find(c.Ticked.begin(), c.Ticked.end(), Box::Lock_Bit) != c.Ticked.end();
        if (c.Reads > 0 && locks) {
            const auto read = std::find(w.begin(), w.end(), "22");
            const auto lock = std::find(w.begin(), w.end(), "1401");
            ASSERT_NE(read, w.end());
            ASSERT_NE(lock, w.end());
            EXPECT_LT(read, lock);
        }
    }
}

TEST_F(Auto_Run, AFailedBlankCheckStopsBeforeProgramming) {
    Board_Rig rig("AT89S52");
    rig.Blank = false;
    for (Box b : {Box::Erase_Chip, Box::Blank_Check, Box::Program_Code, Box::Verify_Code})
        Set_Box(rig.Application, b, 1);
    EXPECT_EQ(Run_Auto(rig.Application), Op_Result::Failed);
    EXPECT_EQ(rig.Ui.Activity_Status, "Not Blank Chip!!!.");
    // The erase may have been sent, as it comes before the blank check. What must not appear is
    // any group write, recognised by its first two characters.
    for (const auto& cmd : rig.Port.Written)
        EXPECT_NE(cmd.substr(0, 2), "11");
}

TEST_F(Auto_Run, NoPortStopsAfterTheFirstStep) {
    Board_Rig rig("AT89S52");
    rig.Ready("AT89S52", 0);
    Set_Box(rig.Application, Box::Detect_ID, 1);
    Set_Box(rig.Application, Box::Erase_Chip, 1);
    EXPECT_EQ(Run_Auto(rig.Application), Op_Result::No_Port);
    // Two steps are ticked but there is one alert: the run ends at the first step that finds no
    // port and does not ask again for the next.
    EXPECT_EQ(rig.Ui.Alerts.size(), 1u);
    EXPECT_TRUE(rig.Port.Written.empty());
}

TEST_F(Auto_Run, AFailedReloadStopsTheRunBeforeTheChipIsTouched) {
    Board_Rig rig("AT89S52");
    ASSERT_TRUE(Load_Hex_File(rig.Application, file));
    Set_Box(rig.Application, Box::Erase_Chip, 1);
    Set_Box(rig.Application, Box::Program_Code, 1);
    Write_File(":0400000012345678E9\r\n"); // checksum now wrong
    EXPECT_EQ(Run_Auto(rig.Application), Op_Result::Failed);
    // The file is read again before the first step and not just before the Program step. Otherwise
    // the chip would be erased by the time the bad file was found, with nothing to write in its
    // place.
    EXPECT_TRUE(rig.Port.Written.empty()); // not even the erase
    ASSERT_FALSE(rig.Ui.Messages.empty());
    EXPECT_EQ(rig.Ui.Messages.back().substr(0, 19), "Error to open file.");
    EXPECT_NE(rig.Ui.Messages.back().find(file), std::string::npos); // names the file
}

TEST_F(Auto_Run, AFileLargerThanTheChipIsRefusedBeforeTheChipIsTouched) {
    Board_Rig rig("AT89S2051"); // 2 KB; the file reaches 0x0803
    Write_File(":04080000DEADBEEFBC\r\n:00000001FF\r\n");
    // Loaded while a larger chip was chosen; the AT89S2051 is chosen since.
    rig.State().Device_Top = 0xFFFF;
    ASSERT_TRUE(Load_Hex_File(rig.Application, file));
    rig.State().Device_Top = 0x7FF;
    rig.Ui.Messages.clear();
    Set_Box(rig.Application, Box::Erase_Chip, 1);
    Set_Box(rig.Application, Box::Program_Code, 1);
    // Two checks guard the same limit: with the reload on, the file is refused as it is read, and
    // with it off, the data already in the buffer is measured. The messages differ, but neither
    // way may send a command.
    for (bool reload : {true, false}) {
        rig.Ui.Auto_Reload = reload;
        rig.Ui.Messages.clear();
        EXPECT_EQ(Run_Auto(rig.Application), Op_Result::Failed);
        EXPECT_TRUE(rig.Port.Written.empty());
        // A reload refuses the file itself, naming both ranges.
        ASSERT_FALSE(rig.Ui.Messages.empty());
        EXPECT_EQ(rig.Ui.Messages.back(),
                  reload ? "Error to open file.\n" + file +
                               ": the image covers 0000-0803 (2052 bytes), more than the "
                               "AT89S2051 holds: 0000-07FF (2 KB)."
                         : std::string("Program code over MCU memory capacity."));
    }
    // PROG on its own refuses the same way; the data stays loaded.
    rig.Ui.Auto_Reload = false;
    rig.Ui.Messages.clear();
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Program), Op_Result::Failed);
    EXPECT_TRUE(rig.Port.Written.empty());
    EXPECT_EQ(rig.Ui.Messages,
              (std::vector<std::string>{"Program code over MCU memory capacity."}));
    // The last of the four bytes DE AD BE EF, which start at 0x800. Refusing to program must not
    // cut the buffer down to the chip.
    EXPECT_EQ(rig.State().Code_Buffer[0x803].Text(), "EF");
}

TEST(Read_Lock_Button, ReadsTheBoxesWithoutSending07) {
    Board_Rig rig("AT89S8253"); // rule D
    // Under this rule a cleared bit means locked, the reverse of rule B: FC is 11111100, so the
    // two low bits are the locked ones.
    rig.Lock_Reply = "FC";      // bits 0 and 1 clear -> Lock Bit1 and Lock Bit2
    EXPECT_EQ(Run_Lock_Read(rig.Application), Op_Result::Ok);
    EXPECT_EQ(rig.Port.Written, (Lines{"010124000000", "03", "24", "04"}));
    // Unlike READ, which reports the lock bits in its outcome and leaves the ticks alone, this
    // operation writes what it read into the boxes.
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit1), 1);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit2), 1);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit3), 0);
    EXPECT_EQ(rig.Ui.Activity_Status, "Read Lock Bit Complete.");
}

TEST(Read_Lock_Button, AReadBackOfBit2AloneEndsAllClear) {
    Board_Rig rig("AT89S52");
    // 08 is bit 3 without bit 2. With 0C, which has both, two lock bits are reported; here the
    // second stands without the first, and no box ends up ticked.
    rig.Lock_Reply = "08"; // rule B: Lock Bit2 only
    Run_Lock_Read(rig.Application);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit1), 0);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit2), 0);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit3), 0);
}

// READ CHECKSUM: the traffic of READ, then the sums of the whole chip as it
// answered, and none after a read that failed.
TEST(Read_Checksum, SumsTheWholeChipAfterARead) {
    Board_Rig rig("AT89S2051");
    rig.Chip = "0102030405060708";
    const Chip_Outcome outcome = Run_Read_Checksum(rig.Application, Form_Job(rig.Application));
    EXPECT_TRUE(outcome.Ok());
    const Lines& w = rig.Port.Written;
    EXPECT_EQ(std::count(w.begin(), w.end(), "22"), 256);
    EXPECT_EQ(Lines(w.end() - 3, w.end()), (Lines{"24", "07", "04"}));
    // 01..08 and 2040 bytes of FF: the sum is 36 + 2040 * 255 = 0xF02C (mod 0x10000).
    const std::string bytes =
        std::string("\x01\x02\x03\x04\x05\x06\x07\x08") + std::string(0x800 - 8, '\xFF');
    const std::string sums = "CRC-32 " + Hex32(Crc32(bytes)) + " over 0000-07FF, sum F02C";
    EXPECT_EQ(rig.Ui.Activity_Status, sums);
    EXPECT_EQ(Checksum_Words(rig.State()), "The whole chip read: " + sums + ".");

    Board_Rig failing("AT89S2051");
    failing.Port.Responder = [&](const std::string& cmd) -> Lines {
        // A "?" is worded as the board refusing the command, which is neither the silence nor the
        // garbled reply of the earlier read tests. It comes at the first group, hence 0x0000, and
        // the status line shows the reason in place of any sums.
        return {cmd == "22" ? "?\r" : "Ok\r"};
    };
    EXPECT_FALSE(Run_Read_Checksum(failing.Application, Form_Job(failing.Application)).Ok());
    EXPECT_EQ(failing.Ui.Activity_Status, "The board refused 22 at 0x0000 (\"?\").");
}

} // namespace
