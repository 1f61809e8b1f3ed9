// What an operation answers: why it failed, where, and what it read, from the
// job it was given alone (no window state).
#include "operations/channel.h"
#include "operations/chip.h"
#include "operations/operation.h"
#include "operations/outcome_words.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

// A board with a chip of 32 bytes of data (0x00..0x1F) that answers like the
// real one; a case may change one answer.
struct Board : Test_Rig {
    // The rig's own responder becomes the fallback behind a new one, which counts the command,
    // lets Tweak answer first, then gives the two fixed replies, and only then asks the board. The
    // new responder captures `this`, so a copied or moved Board would still answer from the old
    // object.
    Board() {
        Ready("AT89S52");
        for (int i = 0; i < 32; ++i)
            Chip += Hex(i);
        // The responder gets a pointer to Chip, not its text, so a test can edit Chip after
        // construction and the board answers with the changed bytes.
        Answer_Like_A_Board(&Chip);
        // Taken by value before Port.Responder is replaced; a lambda that called Port.Responder
        // itself would recurse without end.
        auto board = Port.Responder;
        Port.Responder = [this, board](const std::string& cmd) -> std::vector<std::string> {
            // Counted before Tweak is asked, so `nth` starts at 1, and commands that Tweak answers
            // are counted too.
            ++Sent[cmd];
            // Tweak comes before the fixed replies so that it can also override "23" and "24". An
            // empty optional passes the command on; an empty vector is itself an answer, that of a
            // board that stays silent.
            if (Tweak) {
                if (auto answer = Tweak(cmd, Sent[cmd])) return *answer;
            }
            // Signature is read at each call, so a test may assign it after the constructor has
            // run.
            if (cmd == "23") return {Signature + "\r"};
            if (cmd == "24") return {"E3\r"};
            return board(cmd);
        };
    }
    static std::string Hex(int byte) {
        // Two upper-case digits, high one first: 31 gives digits[1] and digits[15], "1F". The
        // table has 16 entries, so `byte` must lie in 0 to 255.
        static const char* digits = "0123456789ABCDEF";
        return {digits[byte / 16], digits[byte % 16]};
    }
    // The job of a person who chose the AT89S52 and loaded the chip's data.
    Chip_Job Job() {
        // The job points at this Board's Image rather than owning one, so the Board must outlive
        // each job it hands out. Image_End is the last address used, not a length: 32 bytes end at
        // 31.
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
    // Reading a command that was never sent through operator[] inserts it with 0, which is why
    // tests can compare Sent["07"] with 0 directly.
    std::map<std::string, int> Sent;
    // Answers command `cmd` (its `nth` time) instead of the board; none: the board answers.
    std::function<std::optional<std::vector<std::string>>(const std::string&, int)> Tweak;
};

using Answer = std::optional<std::vector<std::string>>;

// One row: the mode to run, the altered answer if there is one, and what the outcome must hold.
// Address is -1 where the ending belongs to no address, and Command is empty where the board did
// answer and the link is not at fault.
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
             // Each "22" reads eight bytes, so the third covers 0x10 to 0x17. The fourth byte is
             // 5A where the image has 13, and 0x10 + 3 gives the expected address 0x13.
             if (cmd == "22" && nth == 3) return std::vector<std::string>{"1011125A14151617\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Chip_Answered, 0x13, ""},
        {"a group that is not blank", Mode::Blank,
         [](const std::string& cmd, int nth) -> Answer {
             // The blank check also walks in groups of eight: the fourth "28" stands for address 3
             // * 8 = 0x18.
             if (cmd == "28" && nth == 4) return std::vector<std::string>{"Not blank\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Chip_Answered, 0x18, ""},
        {"a write the board refuses", Mode::Program,
         [](const std::string& cmd, int) -> Answer {
             // The 08 here is the first data byte, not an address. Each image byte equals its own
             // address, so this prefix picks out the group written at 0x08.
             if (cmd.rfind("1108", 0) == 0) return std::vector<std::string>{"Locked\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Chip_Answered, 0x08, ""},
        {"an erase nobody answers", Mode::Erase,
         [](const std::string& cmd, int) -> Answer {
             // Silence, not a fall-through to the board. Erase works on the whole chip, so the
             // outcome names the command but no address.
             if (cmd == "10") return std::vector<std::string>{};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::No_Answer, -1, "10"},
        {"a read that breaks off", Mode::Read,
         [](const std::string& cmd, int nth) -> Answer {
             // The first group was read, so the outcome points at the second, 0x08, as the place
             // where the answers stopped.
             if (cmd == "22" && nth == 2) return std::vector<std::string>{};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::No_Answer, 0x08, "22"},
        {"another chip in the socket", Mode::Detect_ID,
         [](const std::string& cmd, int) -> Answer {
             // A well-formed reply with the wrong content: the reason is the signature, and no
             // command is named because the exchange itself worked.
             if (cmd == "23") return std::vector<std::string>{"1E2303\r"};
             return std::nullopt;
         },
         Op_Result::Failed, Fail_Reason::Wrong_Signature, -1, ""},
    };
    for (const Case& c : cases) {
        // A new board for each row, since the `nth` conditions rely on counts that start from
        // zero.
        Board board;
        board.Tweak = c.Tweak;
        const Chip_Outcome outcome = Run_Operation(board.Application, c.Which, board.Job());
        EXPECT_EQ(outcome.Result, c.Result) << c.What;
        EXPECT_EQ(outcome.Why, c.Why) << c.What;
        EXPECT_EQ(outcome.Address, c.Address) << c.What;
        EXPECT_EQ(outcome.Command, c.Command) << c.What;
    }
}

// With the signature check asked for, READ LOCK reads no lock byte of another
// chip: it ends at the signature, as every other read of the chip does.
TEST(Outcome, ReadLockChecksTheSignatureFirstWhenAsked) {
    // Both settings run against the same foreign chip. Without the check the lock byte is read and
    // nothing is reported; with it, "24" must never go out.
    for (const bool check : {false, true}) {
        Board board;
        board.Tweak = [](const std::string& cmd, int) -> Answer {
            if (cmd == "23") return std::vector<std::string>{"1E2303\r"};
            return std::nullopt;
        };
        Chip_Job job = board.Job();
        job.Check_Signature = check;
        const Chip_Outcome outcome = Run_Read_Lock(board.Application, job);
        const auto& sent = board.Port.Written;
        const bool lock_read = std::find(sent.begin(), sent.end(), "24") != sent.end();
        EXPECT_EQ(lock_read, !check) << check;
        EXPECT_EQ(outcome.Why, check ? Fail_Reason::Wrong_Signature : Fail_Reason::None) << check;
    }
}

// "?" (the board did not take the command), or a line the board never gives
// to that command, ends the mode as a fault of the link that names the
// command, where it was and the reply: no success text, no "07", no finding
// about the chip, and the end command still sent and its answer taken.
TEST(Outcome, AReplyTheBoardDoesNotGiveEndsTheModeNamingTheCommand) {
    // Hides the outer Case within this test; the reply to spoil is plain data here, so one Tweak
    // serves all rows.
    struct Case {
        Mode Which;
        std::string Command; // the command answered wrongly, its `Nth` time
        int Nth;
        std::string Reply;
        std::int32_t Address;
        std::string Says;
    };
    // In these rows a bare "?" is worded as refused and any other odd reply, even "Ok?", as
    // answered. The third "28" gives 2 * 8 = 0x10. A write is named by its "11" alone, without the
    // data, while "160000" is given whole and gets no "at", although its outcome carries address
    // 0. An unprintable character is shown as an escape.
    const Case cases[] = {
        {Mode::Erase, "10", 1, "?", -1, "The board refused 10 (\"?\")."},
        {Mode::Erase, "010121000000", 1, "?", -1, "The board refused 010121000000 (\"?\")."},
        {Mode::Blank, "03", 1, "Ok?", -1, "The board answered \"Ok?\" to 03."},
        {Mode::Blank, "28", 3, "?", 0x10, "The board refused 28 at 0x0010 (\"?\")."},
        {Mode::Program, "110001020304050607", 1, "?", 0, "The board refused 11 at 0x0000 (\"?\")."},
        {Mode::Program, "160000", 1, "?", 0, "The board refused 160000 (\"?\")."},
        {Mode::Verify, "22", 2, "Ok", 0x08, "The board answered \"Ok\" to 22 at 0x0008."},
        {Mode::Verify, "22", 1, "0001\x02", 0, "The board answered \"0001\\x02\" to 22 at 0x0000."},
        {Mode::Read, "24", 1, "?", -1, "The board refused 24 (\"?\")."},
        {Mode::Lock, "1401", 1, "?", -1, "The board refused 1401 (\"?\")."},
        {Mode::Lock, "24", 1, "E", -1, "The board answered \"E\" to 24."},
        {Mode::Detect_ID, "23", 1, "?", -1, "The board refused 23 (\"?\")."},
        {Mode::Detect_ID, "23", 1, "1E52", -1, "The board answered \"1E52\" to 23."},
    };
    // Texts that claim success or a finding about the chip. None may appear in the activity
    // history when the link was at fault.
    const std::vector<std::string> not_to_say = {"Erase Device Complete.", "Blank Chip.",
                                                 "Not Blank Chip!!!.",     "Program Chip Complete",
                                                 "Verify Complete.",       "Reading Complete.",
                                                 "Lock bit Complete."};
    for (const Case& c : cases) {
        const std::string what = std::string(Mode_Text(c.Which)) + " " + c.Command;
        Board board;
        // Only the `Nth` occurrence is spoiled. That matters for the Detect_ID rows: the follow-up
        // operation below sends "23" a second time and must get the good signature.
        board.Tweak = [&](const std::string& cmd, int nth) -> Answer {
            if (cmd == c.Command && nth == c.Nth) return std::vector<std::string>{c.Reply + "\r"};
            return std::nullopt;
        };
        Chip_Job job = board.Job();
        // Set for every row, but it is the Lock rows that need it: level 1 is what makes the mode
        // send "1401".
        job.Lock = Lock_Level_Bits(1);
        const Chip_Outcome outcome = Run_Operation(board.Application, c.Which, job);
        EXPECT_EQ(outcome.Result, Op_Result::Failed) << what;
        EXPECT_EQ(Verdict_Of(outcome), Verdict::Failed) << what;
        EXPECT_EQ(outcome.Why, Fail_Reason::Bad_Reply) << what;
        EXPECT_EQ(outcome.Command, c.Command) << what;
        EXPECT_EQ(outcome.Address, c.Address) << what;
        EXPECT_EQ(outcome.Reply, c.Reply) << what;
        // The same sentence must come from the link fault, from the general wording of the outcome
        // and from the status line, so that the user never reads two accounts of one fault.
        EXPECT_EQ(Link_Fault_Sentence(outcome), c.Says) << what;
        EXPECT_EQ(Outcome_Words(outcome, job), c.Says) << what;
        EXPECT_EQ(board.Ui.Activity_Status, c.Says) << what;
        for (const std::string& text : board.Ui.Activity_History) {
            EXPECT_EQ(std::count(not_to_say.begin(), not_to_say.end(), text), 0) << what;
            // Compared as a prefix, unlike the whole-text comparison above, so that whatever
            // follows these words is caught as well.
            EXPECT_EQ(text.rfind("Device ID = Not Correct", 0), std::string::npos) << what;
        }
        // A reference to the live log, not a copy. The checks on its last entries must come before
        // the next operation, which appends its own commands.
        const std::vector<std::string>& sent = board.Port.Written;
        EXPECT_EQ(board.Sent["07"], 0) << what;
        EXPECT_EQ(sent.back(), "04") << what;
        // Nothing after the faulty exchange but the end command.
        EXPECT_EQ(sent[sent.size() - 2], c.Command) << what;
        EXPECT_TRUE(board.Ui.Alerts.empty()) << what;

        // The end command's answer was taken off the line: the next operation
        // gets its own answers.
        const Chip_Outcome next = Run_Operation(board.Application, Mode::Detect_ID, job);
        EXPECT_TRUE(next.Ok()) << what << ": " << board.Ui.Activity_Status;
    }
}

// The board's other answers keep their meaning: any answer to "28" but "Ok"
// (and "?") is the board's word that the group holds data, "Locked" a chip
// that takes no writes.
TEST(Outcome, NotBlankAndLockedAreTheChipsAnswers) {
    // The std::string wrappers give all rows the same tuple type, which the braced list needs to
    // be iterated.
    for (const auto& [mode, command, reply] :
         {std::tuple{Mode::Blank, std::string("28"), std::string("Not blank")},
          std::tuple{Mode::Blank, std::string("28"), std::string("NG")},
          std::tuple{Mode::Blank, std::string("28"), std::string("Not Blank")},
          std::tuple{Mode::Blank, std::string("28"), std::string("#k")},
          std::tuple{Mode::Program, std::string("110001020304050607"), std::string("Locked")}}) {
        Board board;
        board.Tweak = [&](const std::string& cmd, int) -> Answer {
            // Answers every occurrence the same way, so the mode ends on its first group and the
            // expected address is 0.
            if (cmd == command) return std::vector<std::string>{reply + "\r"};
            return std::nullopt;
        };
        const Chip_Outcome outcome = Run_Operation(board.Application, mode, board.Job());
        EXPECT_EQ(outcome.Why, Fail_Reason::Chip_Answered) << reply;
        EXPECT_EQ(outcome.Reply, reply);
        EXPECT_EQ(outcome.Address, 0) << reply;
        // These replies are findings about the chip, so they must not be recorded as a fault of
        // the link.
        EXPECT_EQ(board.State().Last_Fault.Kind, Link_Fault_Kind::None) << reply;
        if (mode == Mode::Blank) {
            EXPECT_EQ(board.Ui.Activity_Status, "Not Blank Chip!!!.") << reply;
            EXPECT_EQ(Outcome_Words(outcome, board.Job()),
                      "Not blank: the group at 0x0000 holds data.")
                << reply;
        }
    }
}

// A board that closes the port at the end command "04" of its `nth`
// operation, without answering it.
void Close_At_End(Board& board, int nth) {
    // `nth` is captured by value because this function has returned by the time the lambda runs.
    // The silence leaves the operation waiting for its answer, which is when the pump below can
    // close the port.
    board.Tweak = [nth](const std::string& cmd, int n) -> Answer {
        if (cmd == "04" && n == nth) return std::vector<std::string>{};
        return std::nullopt;
    };
    // Acts once, when the chosen "04" has gone out. Broken is set before the event is raised, so a
    // pump that runs while the event is handled returns at once instead of raising it again.
    board.Ui.On_Pump = [&board, nth] {
        if (board.Port.Broken || board.Sent["04"] != nth) return;
        board.Port.Broken = true;
        On_Serial_Event(board.Application, Serial_Event::Error);
    };
}

// The operation's work was done and checked before the end command: its own
// result stands, passed or failed, and one message says that the board closed
// the port after it. A run that goes on to another step was cut short by it.
TEST(Outcome, APortClosedAtTheEndCommandLeavesTheOperationsResult) {
    Board erase;
    Close_At_End(erase, 1);
    EXPECT_TRUE(Run_Operation(erase.Application, Mode::Erase, erase.Job()).Ok());
    // A plain message and no alert: the erase had already succeeded, so the closed port is
    // reported beside the result rather than as its failure.
    EXPECT_EQ(erase.Ui.Messages, (std::vector<std::string>{Closed_At_End_Text}));
    EXPECT_TRUE(erase.Ui.Alerts.empty());
    EXPECT_EQ(erase.Ui.Activity_Status, "Erase Device Complete.");
    EXPECT_EQ(erase.State().Com_Port, 0);

    Board verify;
    Close_At_End(verify, 1);
    // Chip is hex text with two characters a byte, so byte 0x13 starts at character 38. The verify
    // then finds 5A where the image has 13.
    verify.Chip.replace(2 * 0x13, 2, "5A");
    const Chip_Outcome differs = Run_Operation(verify.Application, Mode::Verify, verify.Job());
    EXPECT_EQ(differs.Why, Fail_Reason::Chip_Answered);
    EXPECT_EQ(differs.Address, 0x13);
    EXPECT_EQ(verify.Ui.Messages, (std::vector<std::string>{Closed_At_End_Text}));

    Board run;
    Close_At_End(run, 1);
    Chip_Job job = run.Job();
    // The port closes at the end of the erase, with the blank check still to come. Now the loss
    // matters to the run, so it is expected as an alert and not as the message of the single
    // operations above.
    job.Steps = {Step::Erase, Step::Blank};
    const Chip_Outcome cut = Run_Automatic(run.Application, job);
    EXPECT_EQ(Verdict_Of(cut), Verdict::Did_Nothing); // no port for the blank check
    EXPECT_EQ(cut.Why, Fail_Reason::Port_Lost);
    EXPECT_EQ(cut.Command, "04");
    EXPECT_EQ(run.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Connection_Lost}));
    EXPECT_TRUE(run.Ui.Messages.empty());
    EXPECT_EQ(run.Sent["28"], 0);
}

TEST(Outcome, CarriesWhatTheChipAnswered) {
    Board board;
    board.Signature = "1E2303";
    const Chip_Outcome wrong = Run_Operation(board.Application, Mode::Detect_ID, board.Job());
    EXPECT_EQ(wrong.Signature, "1E2303");

    Board other;
    other.Tweak = [](const std::string& cmd, int nth) -> Answer {
        // The third group starts at 0x10 and only its last byte differs, so the address is 0x10 +
        // 7 = 0x17. The difference also keeps the start of the group and all eight bytes as read.
        if (cmd == "22" && nth == 3) return std::vector<std::string>{"10111213141516FF\r"};
        return std::nullopt;
    };
    const Chip_Outcome differs = Run_Operation(other.Application, Mode::Verify, other.Job());
    EXPECT_EQ(differs.Difference.Address, 0x17);
    EXPECT_EQ(differs.Difference.Group_Address, 0x10);
    EXPECT_EQ(differs.Difference.Read, "10111213141516FF");

    Board read;
    read.Tweak = [](const std::string& cmd, int) -> Answer {
        // 1C is 0001 1100 in binary, with three bits set, and the outcome must carry them as three
        // ones.
        if (cmd == "24") return std::vector<std::string>{"1C\r"}; // rule B: all three bits
        return std::nullopt;
    };
    const Chip_Outcome locked = Run_Operation(read.Application, Mode::Read, read.Job());
    // Must be an ASSERT: the next line dereferences the optional, which is undefined if it is
    // empty.
    ASSERT_TRUE(locked.Lock.has_value());
    EXPECT_EQ(*locked.Lock, (Lock_Values{1, 1, 1}));
}

TEST(Outcome, AJobsImageIsWhatIsProgrammed) {
    Board board;
    // Filled with a value unlike the image, so that programming from this buffer instead of the
    // job's image would show as zeros in the writes.
    board.State().Code_Buffer.Fill("00"); // whatever the buffer held before
    Chip_Job job = board.Job();
    ASSERT_TRUE(Run_Operation(board.Application, Mode::Program, job).Done());
    // Keeps only the write commands, so that index n is the nth group of eight: writes[3] holds
    // the bytes 0x18 to 0x1F.
    std::vector<std::string> writes;
    for (const std::string& cmd : board.Port.Written)
        if (cmd.rfind("11", 0) == 0) writes.push_back(cmd);
    // Guards the indexing below; 32 bytes in groups of eight need at least four writes.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0], "110001020304050607");
    EXPECT_EQ(writes[3], "1118191A1B1C1D1E1F");
}

TEST(Outcome, TheAutomaticRunNamesTheStepItEndedOn) {
    Board board;
    board.Tweak = [](const std::string& cmd, int nth) -> Answer {
        // The second group of the verify, 0x08 to 0x0F, comes back as FF throughout, so its first
        // byte already differs and the address is 0x08. The count relies on no earlier step
        // sending "22".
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

    // A job without steps has to end before anything is sent, with its own reason and no last
    // step, and must not count as a pass.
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
    // The stop arrives while the second "28" is being answered. That group, 0x08, is still
    // finished, and the walk ends before the next one at 0x10.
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
    // The second argument of 0 leaves the rig without an open port.
    board.Ready("AT89S52", 0);
    const Chip_Outcome no_port = Run_Operation(board.Application, Mode::Erase, board.Job());
    EXPECT_EQ(no_port.Result, Op_Result::No_Port);
    EXPECT_EQ(no_port.Why, Fail_Reason::Nothing_To_Do);

    Board big;
    Chip_Job job = big.Job();
    // Image_End is inclusive, so 0x1FFF would still fit. The job is refused as a whole before any
    // command goes out, not cut down to the part that fits.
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
        // Filled in by hand, without a board: only the wording is under test.
        Chip_Outcome outcome;
        outcome.Result = Op_Result::Failed;
        outcome.Why = Fail_Reason::Wrong_Signature;
        outcome.Signature = c.Found;
        EXPECT_EQ(Wrong_Chip_Text(outcome.Signature, Find_Device(c.Expected_Chip)), c.Says)
            << c.Found;
    }
}

// One verdict for every ending, the one Ok() answers.
TEST(Outcome, EveryEndingHasOneVerdict) {
    struct Case {
        Op_Result Result;
        Fail_Reason Why;
        Verdict Expected;
    };
    // The verdict depends on both fields: a Failed result can mean a failure, a stop or nothing
    // done, depending on the reason. A new Fail_Reason needs a row here to have its verdict
    // checked.
    const Case cases[] = {
        {Op_Result::Ok, Fail_Reason::None, Verdict::Passed},
        {Op_Result::Failed, Fail_Reason::Chip_Answered, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::No_Answer, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::Port_Lost, Verdict::Failed},
        {Op_Result::Failed, Fail_Reason::Bad_Reply, Verdict::Failed},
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
        // Ok() must agree with the verdict in both directions: true for Passed, false for every
        // other row.
        EXPECT_EQ(outcome.Ok(), c.Expected == Verdict::Passed) << Reason_Text(c.Why);
        // Compares two truth values: the explanation must be present for Did_Nothing and empty for
        // all other verdicts.
        EXPECT_EQ(std::string(Did_Nothing_Text(outcome)).empty(),
                  c.Expected != Verdict::Did_Nothing)
            << Reason_Text(c.Why);
    }
}

} // namespace
