// The command channel and the port selection, against a scripted port.
#include "operations/channel.h"
#include "operations/port_select.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

// Pieces are joined until a carriage return arrives, and that carriage return is dropped from the
// result: "KOV-" + "ISP V2" + "\r" gives "KOV-ISP V2". The receive buffer must be empty
// afterwards, or its contents would prefix the next reply.
TEST(Channel, AReplyInThreePiecesIsOneReply) {
    Test_Rig rig;
    rig.Ready("AT89S52");
    rig.Port.Responder = [](const std::string&) -> std::vector<std::string> {
        return {"KOV-", "ISP V2", "\r"};
    };
    EXPECT_EQ(Send_Command(rig.Application, "90\r"), "KOV-ISP V2");
    // The scripted port records the command without its carriage return, so "90\r" is compared as
    // "90" here and in the other tests.
    EXPECT_EQ(rig.Port.Written, (std::vector<std::string>{"90"}));
    EXPECT_EQ(rig.State().Rx_Text, "");
}

// Only the final carriage return is stripped. The one between the two lines stays in the reply, so
// a caller that expects two lines can still tell them apart.
TEST(Channel, TwoLinesInOnePieceAreOneReply) {
    Test_Rig rig;
    rig.Ready("AT89S52");
    rig.Port.Responder = [](const std::string&) -> std::vector<std::string> {
        return {"Ok\rOk\r"};
    };
    EXPECT_EQ(Send_Command(rig.Application, "28\r"), "Ok\rOk");
}

TEST(Channel, TimesOutOnTheFourthTickAndKeepsLateCharactersForTheNextReply) {
    Test_Rig rig;
    rig.Ready("AT89S52");
    rig.Port.Responder = [](const std::string& cmd) -> std::vector<std::string> {
        if (cmd == "22") return {"0102"}; // no carriage return: the line never completes
        return {"0304\r"};
    };
    // A time-out returns an empty string, but the characters received so far stay in Rx_Text.
    EXPECT_EQ(Send_Command(rig.Application, "22\r"), "");
    EXPECT_EQ(rig.Ui.Ticks, 4); // at least three, at most four seconds
    EXPECT_EQ(rig.State().Rx_Text, "0102");
    // Sending a command does not clear Rx_Text, so the "0102" left by the first command is joined
    // to "0304\r" and comes back as one reply, "01020304".
    EXPECT_EQ(Send_Command(rig.Application, "23\r"), "01020304");
}

// Replies are not matched to commands: whichever complete line arrives while a command waits is
// its answer. Here the identity that belongs to "90" is returned for "91", so a caller has to
// check the content of what it gets.
TEST(Channel, AReplyThatCompletesAfterItsTimeOutAnswersTheNextCommand) {
    Test_Rig rig;
    rig.Ready("AT89S52");
    rig.Port.Responder = [&](const std::string& cmd) -> std::vector<std::string> {
        if (cmd == "90") return {}; // late: its reply only arrives after the next command
        return {"KOV-ISP V2\r"};
    };
    EXPECT_EQ(Send_Command(rig.Application, "90\r"), "");
    EXPECT_EQ(Send_Command(rig.Application, "91\r"), "KOV-ISP V2");
}

TEST(Channel, TheTickCounterStopsAt1001) {
    Test_Rig rig;
    // Starting at 1000 takes two ticks to show the limit: the first moves the count to 1001, the
    // second must leave it there. With one tick, a counter without a limit would pass too.
    rig.State().Time_Out_Count = 1000;
    On_Tick(rig.Application);
    On_Tick(rig.Application);
    EXPECT_EQ(rig.State().Time_Out_Count, 1001);
}

TEST(Channel, NoPortSendsNothingAndAnswersNothing) {
    Test_Rig rig;
    rig.Ready("AT89S52", 0);
    // The old reply is planted so that the empty result proves Send_Command does not hand back
    // what an earlier command left in Reply.
    rig.State().Reply = "KOV-ISP V2"; // a good answer from a port that is gone
    EXPECT_EQ(Send_Command(rig.Application, "90\r"), "");
    EXPECT_TRUE(rig.Port.Written.empty());
    EXPECT_EQ(rig.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Port_Not_Open}));
}

TEST(Channel, APulledCableAnswersAtOnce) {
    Test_Rig rig;
    rig.Ready("AT89S52");
    // The port still counts as chosen here but no longer works. Zero ticks means the command gives
    // up without waiting for the time-out.
    rig.Port.Broken = true;
    EXPECT_EQ(Send_Command(rig.Application, "90\r"), "");
    EXPECT_EQ(rig.Ui.Ticks, 0);
}

// Starts with no port chosen but with a board that will answer, so the tests below make the
// connection themselves through Choose_Com_Item.
struct Port_Rig : Test_Rig {
    Port_Rig() {
        Ready("AT89S52", 0);
        Answer_Like_A_Board();
    }
};

TEST(Port_Selection, ScanEnablesTheSlotsThatExist) {
    Port_Rig rig;
    rig.Port.Existing = {2, 5};
    Scan_Port(rig.Application, 8);
    // Slots are numbered from 1, as in the COM menu. The slot number is streamed so that a failure
    // names the item.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(rig.Ui.Get_Com_Enabled(i), i == 2 || i == 5) << i;
    EXPECT_TRUE(rig.Ui.Scan_Enabled);
}

// An empty scan does not grey out the menu: all eight items stay selectable, and it is the scan
// command that gets disabled.
TEST(Port_Selection, NoPortsAtAllEnablesEveryItemAndDisablesScan) {
    Port_Rig rig;
    rig.Port.Existing = {};
    Scan_Port(rig.Application, 8);
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(rig.Ui.Get_Com_Enabled(i));
    EXPECT_FALSE(rig.Ui.Scan_Enabled);
}

TEST(Port_Selection, ChoosingAnItemOpensChecksAndFindsTheBoard) {
    Port_Rig rig;
    Choose_Com_Item(rig.Application, 2);
    EXPECT_EQ(rig.State().Com_Port, 2);
    // The recorded text is the slot followed by the line settings: 38400 baud, no parity, 8 data
    // bits, 1 stop bit.
    EXPECT_EQ(rig.Port.Opened, (std::vector<std::string>{"2 38400,N,8,1"}));
    EXPECT_EQ(rig.Ui.Port_Status, " COM-2");
    EXPECT_EQ(rig.Ui.Activity_Status, "Connect Ready.");
    EXPECT_TRUE(rig.Ui.Get_Com_Checked(2));
    EXPECT_EQ(rig.Port.Written, (std::vector<std::string>{"90"}));

    // The checked item again: nothing reopens, nothing is sent.
    Choose_Com_Item(rig.Application, 2);
    // Both records accumulate over the test, so a size still at 1 means the second choice added
    // neither an open nor a command.
    EXPECT_EQ(rig.Port.Opened.size(), 1u);
    EXPECT_EQ(rig.Port.Written.size(), 1u);

    // Another item closes the first port; only the new one is checked.
    Choose_Com_Item(rig.Application, 3);
    EXPECT_EQ(rig.State().Com_Port, 3);
    EXPECT_EQ(rig.Ui.Port_Status, " COM-3");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(rig.Ui.Get_Com_Checked(i), i == 3) << i;
}

TEST(Port_Selection, AnyOtherIdentityIsNotTheBoard) {
    // The identity is compared exactly: a change of case, a trailing space, another version digit
    // or an empty line is enough to reject it. A new rig for each identity keeps the alert list
    // down to the one alert expected.
    for (const char* identity : {"kov-isp v2", "KOV-ISP V2 ", "KOV-ISP V1", ""}) {
        Port_Rig rig;
        std::string reply = std::string(identity) + "\r";
        // The reply is captured by value, so the responder owns its text and does not depend on
        // the local string.
        rig.Port.Responder = [reply](const std::string&) -> std::vector<std::string> {
            return {reply};
        };
        Choose_Com_Item(rig.Application, 1);
        EXPECT_EQ(rig.Ui.Activity_Status, "Programmer not found!!!.") << identity;
        EXPECT_EQ(rig.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Board_Not_Found}));
        EXPECT_EQ(rig.State().Com_Port, 1); // the port stays open
    }
}

TEST(Port_Selection, APortThatWontOpenSaysWhyAndIsNotReportedAsConnected) {
    Port_Rig rig;
    Choose_Com_Item(rig.Application, 1);
    // A successful connection comes first so that "Connect Ready." is on display; the later check
    // then proves that the failed open replaces it.
    ASSERT_EQ(rig.Ui.Activity_Status, "Connect Ready.");
    rig.Port.Refused = {2};
    Choose_Com_Item(rig.Application, 2);
    EXPECT_EQ(rig.State().Com_Port, 0);
    // Asserted rather than expected, because the next line indexes the first message.
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    EXPECT_EQ(rig.Ui.Messages[0], "Can't to open port!!!\nNo such file or directory");
    EXPECT_EQ(rig.Ui.Port_Status, "Disconnect");
    // The check mark follows the item chosen, not the port that is open: COM-2 is checked although
    // Com_Port is 0.
    EXPECT_TRUE(rig.Ui.Get_Com_Checked(2));
    EXPECT_EQ(rig.Ui.Activity_Status, "Programmer not found!!!.");
    // The port that did not open has said so: no second notice.
    EXPECT_TRUE(rig.Ui.Alerts.empty());
}

TEST(Port_Selection, ScanMenuKeepsAWorkingConnection) {
    Port_Rig rig;
    Choose_Com_Item(rig.Application, 1);
    rig.Port.Existing = {1, 3};
    Scan_Port_Menu(rig.Application);
    EXPECT_EQ(rig.State().Com_Port, 1);
    EXPECT_TRUE(rig.Port.Is_Open());
    EXPECT_EQ(rig.Ui.Port_Status, " COM-1");
    EXPECT_EQ(rig.Ui.Activity_Status, "2 ports found (COM-1, COM-3); COM-1 keeps its board.");
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(rig.Ui.Get_Com_Checked(i), i == 1) << i;
        // Com_Enabled is indexed from 0 while slots count from 1, so COM-3 is at index 2.
        EXPECT_EQ(rig.State().Com_Enabled[static_cast<std::size_t>(i - 1)], i == 1 || i == 3) << i;
    }
}

TEST(Port_Selection, ScanMenuClosesAPortWithoutABoardAndDisconnects) {
    Port_Rig rig;
    Choose_Com_Item(rig.Application, 1);
    // The port is left open and only the board flag is cleared. That flag decides whether the scan
    // keeps the connection, as in the test above, or closes it.
    rig.State().Board_Found = false;
    // Choosing COM-1 has already sent "90", so the scan is measured against this count and not
    // against zero.
    const std::size_t sent = rig.Port.Written.size();
    Scan_Port_Menu(rig.Application);
    EXPECT_EQ(rig.State().Com_Port, 0);
    EXPECT_FALSE(rig.Port.Is_Open());
    EXPECT_EQ(rig.Ui.Port_Status, "Disconnect");
    EXPECT_EQ(rig.Ui.Activity_Status,
              "3 ports found (COM-1, COM-2, COM-3); no board answered on COM-1, now closed.");
    for (int i = 1; i <= 8; ++i)
        EXPECT_FALSE(rig.Ui.Get_Com_Checked(i));
    EXPECT_EQ(rig.Port.Written.size(), sent) << "a scan asks no board";
}

// What a scan found, in the status bar, for each state it can find the
// connection in.
TEST(Port_Selection, ScanMenuSaysWhatItFound) {
    struct Case {
        const char* What;
        std::set<int> Existing;
        const char* Says;
    };
    const Case cases[] = {
        {"one port",
         {2},
         "1 port found (COM-2); no board connected: choose its port in the COM menu."},
        {"two ports",
         {4, 7},
         "2 ports found (COM-4, COM-7); no board connected: choose its port in the COM menu."},
        {"none", {}, "No serial port found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Port_Rig rig;
        // Replaces the rig's own ports, which the test above shows to be COM-1 to COM-3.
        rig.Port.Existing = c.Existing;
        Scan_Port_Menu(rig.Application);
        EXPECT_EQ(rig.Ui.Activity_Status, c.Says);
        EXPECT_EQ(rig.Ui.Port_Status, "Disconnect");
        EXPECT_EQ(rig.Ui.Scan_Enabled, !c.Existing.empty());
    }
}

TEST(Port_Selection, FirmwareQuery) {
    Port_Rig rig;
    // With no port open the query returns an empty string and raises the alert, just as a plain
    // command does.
    EXPECT_EQ(Check_Firmware(rig.Application), "");
    EXPECT_EQ(rig.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Port_Not_Open}));

    Choose_Com_Item(rig.Application, 1);
    // The query first asks "90" and goes on to "91" only if the identity is right. Answering the
    // two differently shows that the version comes from the second reply.
    rig.Port.Responder = [](const std::string& cmd) -> std::vector<std::string> {
        return {cmd == "90" ? "KOV-ISP V2\r" : "V2.1.3\r"};
    };
    EXPECT_EQ(Check_Firmware(rig.Application), "V2.1.3");
    EXPECT_EQ(rig.Ui.Activity_Status, "Firmware Version : V2.1.3");

    // Any other answer to "90" is said as it came (control characters shown
    // as codes), never left for the last status text to stand for it; no "91"
    // follows.
    const struct {
        // In the last case the \x01 escape ends at the "I", which is not a hex digit, so the reply
        // holds one control character. The expected text has a doubled backslash and so shows it
        // as four visible characters.
        const char* Reply;
        const char* Says;
    } others[] = {
        {"?\r", "The answer to 90, \"?\", is not the board's identity (\"KOV-ISP V2\")."},
        {"#OV-ISP V2\r",
         "The answer to 90, \"#OV-ISP V2\", is not the board's identity (\"KOV-ISP V2\")."},
        {"KOV\x01ISP\r",
         "The answer to 90, \"KOV\\x01ISP\", is not the board's identity (\"KOV-ISP V2\")."},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.Reply);
        const std::string reply = other.Reply;
        rig.Port.Responder = [reply](const std::string&) -> std::vector<std::string> {
            return {reply};
        };
        // An old success text is put back before each query, so a query that left the status alone
        // would fail the check below. Clearing Written limits the record to this query's commands.
        rig.Ui.Activity_Status = "Connect Ready.";
        rig.Port.Written.clear();
        EXPECT_EQ(Check_Firmware(rig.Application), "");
        EXPECT_EQ(rig.Ui.Activity_Status, other.Says);
        EXPECT_EQ(rig.Port.Written, (std::vector<std::string>{"90"}));
    }
}

} // namespace

namespace {

// The error must also uncheck the item, because choosing a checked item does nothing and COM-2
// could then not be reopened from the menu. Port_Lost selects Connection_Lost over Port_Not_Open
// for the next command's alert, until a port is chosen again.
TEST(Channel, APortErrorDisconnects) {
    Test_Rig rig;
    rig.Ready("AT89S52", 0);
    rig.Answer_Like_A_Board();
    Choose_Com_Item(rig.Application, 2);
    ASSERT_EQ(rig.State().Com_Port, 2);
    On_Serial_Event(rig.Application, Serial_Event::Error);
    EXPECT_EQ(rig.State().Com_Port, 0);
    EXPECT_EQ(rig.Ui.Port_Status, "Disconnect");
    EXPECT_FALSE(rig.Ui.Get_Com_Checked(2)); // choosing COM-2 again reconnects
    EXPECT_EQ(Send_Command(rig.Application, "90\r"), "");
    // Not "did not open": the connection that was there is gone.
    EXPECT_EQ(rig.Ui.Alerts, (std::vector<Alert_Kind>{Alert_Kind::Connection_Lost}));
    // Choosing a port again makes the next notice the usual one.
    Choose_Com_Item(rig.Application, 2);
    EXPECT_FALSE(rig.State().Port_Lost);
}

} // namespace

namespace {

// The text is split at the first "=", so a path may contain more of them, as in the by-id case.
// The slot must be from 1 to 8: "12" is refused as a whole, not read as 1. A missing "=", slot or
// path is refused too.
TEST(Com_Option, SlotAndPath) {
    struct Case {
        const char* text;
        bool ok;
        int slot;
        const char* path;
    };
    for (const Case& c : {Case{"3=/dev/pts/7", true, 3, "/dev/pts/7"},
                          Case{"8=/dev/serial/by-id/usb-x=y", true, 8, "/dev/serial/by-id/usb-x=y"},
                          Case{"9=/dev/x", false, 0, ""}, Case{"0=/dev/x", false, 0, ""},
                          Case{"12=/dev/x", false, 0, ""}, Case{"2", false, 0, ""},
                          Case{"2=", false, 0, ""}, Case{"=/dev/x", false, 0, ""}}) {
        int slot = 0;
        std::string path, error;
        EXPECT_EQ(Parse_Com_Option(c.text, slot, path, error), c.ok) << c.text;
        // Slot and path are compared only on success; for a refused option the test promises
        // nothing about them and checks the error text, which quotes the whole argument.
        if (c.ok) {
            EXPECT_EQ(slot, c.slot) << c.text;
            EXPECT_EQ(path, c.path) << c.text;
        } else {
            EXPECT_EQ(error,
                      std::string("--com wants N=PATH with N from 1 to 8, not '") + c.text + "'");
        }
    }
}

} // namespace
