// One operation at a time, what an operation works on, and how it ends when the
// link fails: against a scripted board with a driven clock.
#include "operations/channel.h"
#include "operations/chip.h"
#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace orvane;
using orvane::testing::Run_Auto;
using orvane::testing::Run_Lock_Read;
using orvane::testing::Run_Mode;
using orvane::testing::Test_Rig;

namespace {

using Lines = std::vector<std::string>;

// Compares whole commands, so it does not find commands that carry data, such as the writes that
// begin with "11"; those need a prefix test.
long Count(const Lines& lines, const std::string& what) {
    return std::count(lines.begin(), lines.end(), what);
}

// A board that answers everything like the real one and, when `Silent_From`
// is reached, nothing more.
struct Rig : Test_Rig {
    // The board's responder is copied before it is replaced, because the new one calls it for
    // whatever it does not answer itself; calling Port.Responder there would end in the new one
    // again. The lambda reads Silent_From and Lock_Reply through this, so a test can change them
    // after construction, but the rig must stay where it was built.
    explicit Rig(const std::string& chip = "AT89S52") {
        Ready(chip);
        Answer_Like_A_Board();
        auto board = Port.Responder;
        Port.Responder = [this, board](const std::string& cmd) -> Lines {
            // Written already contains the command being answered. With Silent_From at 3 the first
            // three commands get replies, and the fourth finds 4 > 3 and gets none; with 0 not
            // even the first is answered.
            if (Silent_From >= 0 && static_cast<long>(Port.Written.size()) > Silent_From) return {};
            if (cmd == "23") return {"1E5206\r"};
            if (cmd == "24") return {Lock_Reply + "\r"};
            return board(cmd);
        };
    }
    // A negative value switches the silence off.
    long Silent_From = -1; // commands answered before the board goes quiet
    std::string Lock_Reply = "E3";
};

TEST(One_Exchange_At_A_Time, ACommandWhileAnotherWaitsIsRefusedAndSendsNothing) {
    Rig rig;
    std::string nested = "unset";
    std::size_t written_then = 0;
    rig.Ui.On_Pump = [&] {
        // "unset" tells a hook that has not run from a refusal, which is an empty string, and
        // keeps the hook from sending again on a later pump.
        if (nested != "unset") return;
        written_then = rig.Port.Written.size();
        nested = Send_Command(rig.Application, "10\r");
    };
    EXPECT_EQ(Send_Command(rig.Application, "90\r"), "KOV-ISP V2");
    EXPECT_EQ(nested, "");
    EXPECT_EQ(written_then, 1u);
    EXPECT_EQ(rig.Port.Written, (Lines{"90"}));
}

// Every procedure that talks to the board is an operation: while its "90"
// waits, a toolbar click, another port or the firmware query start nothing,
// and the board's answer still reaches the procedure that asked.
TEST(One_Exchange_At_A_Time, ProceduresThatAskTheBoardAreOperations) {
    struct Case {
        const char* What;
        std::function<void(App&)> Run;
    };
    const Case cases[] = {
        {"choosing a COM item", [](App& app) { Choose_Com_Item(app, 2); }},
        {"the firmware query", [](App& app) { Check_Firmware(app); }},
    };
    for (const auto& c : cases) {
        Rig rig;
        std::vector<Op_Result> nested;
        std::string firmware = "not asked";
        bool busy_seen = false;
        std::size_t written_then = 0;
        // Runs its calls once, while the outer procedure waits for the answer to "90"; after that
        // the entries in nested make it return at once.
        rig.Ui.On_Pump = [&] {
            if (!nested.empty() || rig.Port.Written.empty() || rig.Port.Written.back() != "90")
                return;
            busy_seen = rig.Ui.Busy;
            written_then = rig.Port.Written.size();
            nested.push_back(Run_Mode(rig.Application, Mode::Erase));
            nested.push_back(Run_Auto(rig.Application));
            nested.push_back(Run_Lock_Read(rig.Application));
            Choose_Com_Item(rig.Application, 3);
            Scan_Port_Menu(rig.Application);
            firmware = Check_Firmware(rig.Application);
            EXPECT_EQ(rig.Port.Written.size(), written_then) << c.What;
        };
        c.Run(rig.Application);
        EXPECT_TRUE(busy_seen) << c.What;
        EXPECT_EQ(nested, std::vector<Op_Result>(3, Op_Result::Failed)) << c.What;
        EXPECT_EQ(firmware, "") << c.What;
        // The first status text must be the outer procedure's own, so the refused calls wrote none
        // before it. The scripted board answers the version command with "Ok", which is what
        // appears as the version.
        EXPECT_EQ(rig.Ui.Activity_History.front(), c.What == std::string("the firmware query")
                                                       ? "Firmware Version : Ok"
                                                       : "Connect Ready.")
            << c.What;
        // Ready does not count as an opening, so the firmware query shows 0; a nested choice of
        // COM-3 that got through would add one.
        EXPECT_EQ(rig.Port.Opened.size(), std::string(c.What) == "choosing a COM item" ? 1u : 0u);
        EXPECT_TRUE(rig.Ui.Alerts.empty()) << c.What;
        // A single on and off shows that the refused calls did not touch the busy state of the
        // operation they interrupted.
        EXPECT_EQ(rig.Ui.Busy_History, (std::vector<bool>{true, false})) << c.What;
    }
}

TEST(One_Exchange_At_A_Time, StartUpIsOneOperationThatOpensTheSettingsPort) {
    orvane::testing::Temp_Folder folder;
    const std::string config = folder.File("config_atmel_51.kov");
    std::string text = "ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE\r\nCOM PORT =  1\r\n";
    for (int i = 0; i < 13; ++i)
        text += "X =  0\r\n";
    orvane::testing::Write_Text(config, text);
    Test_Rig rig(config);
    rig.Answer_Like_A_Board();
    // Stays empty until the hook has run, so the ASSERT below catches a start-up during which no
    // command was waiting, before the value is read.
    std::optional<Chip_Outcome> refused;
    rig.Ui.On_Pump = [&] {
        if (!rig.Port.Written.empty() && !refused)
            refused = Run_Operation(rig.Application, Mode::Read, Form_Job(rig.Application));
    };
    Start_Up(rig.Application);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Result, Op_Result::Failed);
    EXPECT_EQ(refused->Why, Fail_Reason::Refused);
    EXPECT_EQ(rig.Port.Written, (Lines{"90"}));
    EXPECT_EQ(rig.Ui.Activity_Status, "Connect Ready.");
    EXPECT_EQ(rig.Ui.Busy_History, (std::vector<bool>{true, false}));
}

// An operation works on what was chosen when it started.
TEST(What_An_Operation_Works_On, AChipChosenMidOperationChangesNothingUnderIt) {
    for (Mode mode : {Mode::Blank, Mode::Read, Mode::Program}) {
        Rig rig("AT89S52");
        bool switched = false;
        rig.Ui.On_Pump = [&] {
            // The fortieth command lies well inside a walk of 1024 groups, so the switch happens
            // in the middle of it. The flag keeps it to one switch, however often the screen is
            // pumped during that command.
            if (switched || rig.Port.Written.size() != 40) return;
            switched = true;
            Set_Device_Index(rig.Application, 0); // AT89S2051, 2 KB
            Set_Box(rig.Application, Box::Lock_Bit1, 1);
        };
        EXPECT_EQ(Run_Mode(rig.Application, mode), Op_Result::Ok) << Mode_Text(mode);
        ASSERT_TRUE(switched);
        const Lines& w = rig.Port.Written;
        // Blank uses "28", Read "22" and Program the "11" commands, so one sum serves the three
        // modes. 0x2000 / 8 is 1024 groups; had the walk picked up the new chip's 2 KB, it would
        // have ended after 0x800 / 8 = 256.
        const long groups = Count(w, "28") + Count(w, "22") +
                            std::count_if(w.begin(), w.end(), [](const std::string& c) {
                                return c.rfind("11", 0) == 0;
                            });
        EXPECT_EQ(groups, 0x2000 / 8) << Mode_Text(mode); // the AT89S52's 8 KB, to its end
        EXPECT_EQ(w.front(), "010121000000") << Mode_Text(mode);
        // The chip chosen meanwhile applies once the operation is over.
        EXPECT_EQ(rig.State().Device_Top, 0x7FF);
    }
}

TEST(What_An_Operation_Works_On, LockBit3OnAChipWithoutItIsNotAsked) {
    Rig rig("AT89S52");
    Set_Box(rig.Application, Box::Lock_Bit3, 1); // ticks all three
    Set_Device_Index(rig.Application, 0);        // AT89S2051: the box is disabled
    ASSERT_FALSE(rig.Ui.Lock_Bit3_Enabled);
    rig.Lock_Reply = "FC"; // rule A: Lock Bit1 and Lock Bit2 set
    rig.Port.Written.clear();
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Lock), Op_Result::Ok);
    // Although the box is still ticked, the operation leaves out what the chosen chip lacks:
    // "1403" goes out once and "1407", which would ask for the third bit, not at all.
    EXPECT_EQ(Count(rig.Port.Written, "1407"), 0);
    EXPECT_EQ(Count(rig.Port.Written, "1403"), 1);
    EXPECT_EQ(rig.Ui.Activity_Status, "Lock bit Complete.");
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit3), 1); // the tick stays for a chip that has the bit
}

// A failed link ends the operation: one notice at most, no command after the
// failure but the end command, no wait past one time-out.
TEST(Link_Failure, APulledCableEndsEveryModeAtOnceWithOneNotice) {
    for (Mode mode : {Mode::Read, Mode::Erase, Mode::Blank, Mode::Program, Mode::Verify, Mode::Lock,
                      Mode::Detect_ID}) {
        Rig rig("AT89S52");
        Set_Box(rig.Application, Box::Lock_Bit1, 1);
        rig.Lock_Reply = "00"; // never agrees: LOCK would try ten times
        // The fourth command gets no reply, so the operation is still waiting for it when the hook
        // breaks the port.
        rig.Silent_From = 3;
        rig.Ui.On_Pump = [&] {
            if (rig.Port.Written.size() == 4 && !rig.Port.Broken) {
                // Broken is set before the event is raised, so whatever is tried next already
                // meets a dead port.
                rig.Port.Broken = true;
                On_Serial_Event(rig.Application, Serial_Event::Error);
            }
        };
        EXPECT_EQ(Run_Mode(rig.Application, mode), Op_Result::Failed) << Mode_Text(mode);
        // Four commands and no "04" after them: with the port gone even the end command is left
        // out, unlike with a silent board.
        EXPECT_EQ(rig.Port.Written.size(), 4u) << Mode_Text(mode); // nothing after the failure
        EXPECT_EQ(rig.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Connection_Lost}))
            << Mode_Text(mode);
        EXPECT_TRUE(rig.Ui.Messages.empty()) << Mode_Text(mode);
        EXPECT_LE(rig.Ui.Ticks, 1) << Mode_Text(mode); // the wait ended with the port's error
        EXPECT_EQ(rig.State().Last_Fault.Kind, Link_Fault_Kind::Port_Lost) << Mode_Text(mode);
        EXPECT_EQ(rig.Ui.Port_Status, "Disconnect");
    }
}

TEST(Link_Failure, ASilentBoardCostsOneTimeOutAndStillGetsItsEndCommand) {
    for (Mode mode : {Mode::Read, Mode::Erase, Mode::Blank, Mode::Program, Mode::Verify, Mode::Lock,
                      Mode::Detect_ID}) {
        Rig rig("AT89S52");
        Set_Box(rig.Application, Box::Lock_Bit1, 1);
        rig.Silent_From = 0;
        EXPECT_EQ(Run_Mode(rig.Application, mode), Op_Result::Failed) << Mode_Text(mode);
        // The port is still open, so the end command goes out after the failed start command. The
        // limit of 4 ticks is one time-out, so waiting for the answer to "04" must not cost a
        // second one.
        EXPECT_EQ(rig.Port.Written, (Lines{"010121000000", "04"})) << Mode_Text(mode);
        EXPECT_LE(rig.Ui.Ticks, 4) << Mode_Text(mode);
        EXPECT_LE(rig.Ui.Alerts.size() + rig.Ui.Messages.size(), 1u) << Mode_Text(mode);
        const auto& fault = rig.State().Last_Fault;
        EXPECT_EQ(fault.Kind, Link_Fault_Kind::No_Reply) << Mode_Text(mode);
        // The fault names the command that failed first, not the unanswered "04" sent after it.
        EXPECT_EQ(fault.Command, "010121000000") << Mode_Text(mode);
    }
}

TEST(Link_Failure, AReplyLostMidTransferSaysWhereAndStopsTheAutomaticRun) {
    Rig rig("AT89S52");
    for (Box box : {Box::Erase_Chip, Box::Blank_Check, Box::Program_Code, Box::Verify_Code})
        Set_Box(rig.Application, box, 1);
    // Silence sets in after 207 answered commands. Groups are eight bytes long and start at 0, so
    // the 200th check lies at 199 * 8 = 1592.
    rig.Silent_From = 4 + 3 + 200; // the 200th blank check goes unanswered
    EXPECT_EQ(Run_Auto(rig.Application), Op_Result::Failed);
    const auto& fault = rig.State().Last_Fault;
    EXPECT_EQ(fault.Kind, Link_Fault_Kind::No_Reply);
    EXPECT_EQ(fault.Command, "28");
    EXPECT_EQ(fault.Address, 199 * 8);
    EXPECT_EQ(rig.Port.Written.back(), "04");
    for (const auto& cmd : rig.Port.Written)
        EXPECT_NE(cmd.substr(0, 2), "11"); // never programmed
    EXPECT_LE(rig.Ui.Ticks, 4);
}

// With nothing running, the loss is shown in the status bar alone; the Connection_Lost alert comes
// when a command needs the port.
TEST(Link_Failure, APortLostWhileIdleSaysSoInTheStatusBar) {
    Rig rig;
    Choose_Com_Item(rig.Application, 2);
    ASSERT_EQ(rig.Ui.Activity_Status, "Connect Ready.");
    On_Serial_Event(rig.Application, Serial_Event::Error);
    EXPECT_EQ(rig.Ui.Activity_Status, "Port closed.");
    EXPECT_EQ(rig.Ui.Port_Status, "Disconnect");
    EXPECT_TRUE(rig.Ui.Alerts.empty());
}

TEST(Link_Failure, AnOperationOnAPortWithoutTheBoardAsksForItFirst) {
    Rig rig;
    // Clearing the flag makes the operation ask "90" before its start command. In the second half
    // a wrong identity ends it as No_Port, although a port is open.
    rig.State().Board_Found = false;
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Erase), Op_Result::Ok); // the board answers now
    EXPECT_EQ(rig.Port.Written.front(), "90");
    EXPECT_EQ(rig.Port.Written[1], "010121000000");

    Rig other;
    other.State().Board_Found = false;
    other.Port.Responder = [](const std::string&) -> Lines { return {"HELLO\r"}; };
    EXPECT_EQ(Run_Mode(other.Application, Mode::Erase), Op_Result::No_Port);
    EXPECT_EQ(other.Port.Written, (Lines{"90"})); // nothing else ever reaches it
    EXPECT_EQ(other.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Board_Not_Found}));
}

// The erase under way is still closed with "04", while the blank check and the programming that
// were ticked do not start.
TEST(Stop, AStoppedRunSaysSoAndRunsNoFurtherStep) {
    Rig rig;
    for (Box box : {Box::Erase_Chip, Box::Blank_Check, Box::Program_Code})
        Set_Box(rig.Application, box, 1);
    rig.Ui.On_Pump = [&] {
        if (rig.Port.Written.size() == 3) rig.State().Stop_Requested = true; // during the erase
    };
    EXPECT_EQ(Run_Auto(rig.Application), Op_Result::Failed);
    EXPECT_EQ(rig.Ui.Activity_Status, "Operation stopped.");
    EXPECT_EQ(Count(rig.Port.Written, "28"), 0);
    EXPECT_EQ(rig.Port.Written.back(), "04");
}

// The identity is correct here, so the version command is sent and its reply judged by itself.
// Refused are a leading "#", a control character, bytes outside ASCII and a leading blank; a blank
// or brackets further in are accepted.
TEST(Firmware, AGarbledReplyIsNotShownAsTheVersion) {
    for (const char* reply : {"#2.1.0", "V2\x01", "\xff\xfe", " V2.1"}) {
        Rig rig;
        Choose_Com_Item(rig.Application, 2);
        const std::string line = std::string(reply) + "\r";
        rig.Port.Responder = [line](const std::string& cmd) -> Lines {
            return {cmd == "90" ? "KOV-ISP V2\r" : line};
        };
        EXPECT_EQ(Check_Firmware(rig.Application), "") << reply;
        EXPECT_EQ(rig.Ui.Activity_Status, "Firmware Version : unreadable reply") << reply;
    }
    EXPECT_TRUE(Is_Firmware_Text("V2.1.0 (simulated)"));
}

} // namespace
