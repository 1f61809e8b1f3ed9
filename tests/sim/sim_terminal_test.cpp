// The simulator program on its pseudo-terminal: first line, replies, faults,
// reconnects and the trace, seen by a plain terminal client.

#include "sim_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(Sim_Terminal, AnswersAndTracesEveryCommand) {
    Sim_Process sim({"--chip", "AT89S8252"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    EXPECT_EQ(sim.Path().rfind("/dev/", 0), 0u) << sim.Path();
    Tty_Client client(sim.Path());
    ASSERT_TRUE(client.Ok());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    EXPECT_EQ(client.Exchange("23"), "1E72FF");
    EXPECT_EQ(client.Exchange("bogus"), "?");
    // A line feed after the carriage return is ignored, not taken as a command.
    ASSERT_TRUE(client.Send("91\r\n03\r"));
    EXPECT_EQ(client.Read_Line(2000), "V2.1.0 (simulated)\r");
    EXPECT_EQ(client.Read_Line(2000), "Ok\r");
    EXPECT_EQ(sim.Trace(), (Lines{"> 90", "< KOV-ISP V2", "> 23", "< 1E72FF", "> bogus", "< ?",
                                  "> 91", "< V2.1.0 (simulated)", "> 03", "< Ok"}));
}

TEST(Sim_Terminal, KeepsTheFlashAcrossReconnects) {
    Sim_Process sim({"--chip", "AT89S52"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    {
        Tty_Client client(sim.Path());
        EXPECT_EQ(client.Exchange("160000"), "Ok");
        EXPECT_EQ(client.Exchange("1112345678FFFFFFFF"), "Ok");
    }
    for (int again = 0; again < 3; ++again) {
        Tty_Client client(sim.Path());
        ASSERT_TRUE(client.Ok());
        EXPECT_EQ(client.Exchange("160000"), "Ok");
        EXPECT_EQ(client.Exchange("22"), "12345678FFFFFFFF");
    }
}

TEST(Sim_Terminal, DropsAndGarblesTheChosenReplies) {
    Sim_Process sim({"--drop", "2", "--garble", "3"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    EXPECT_EQ(client.Exchange("90", 300), ""); // dropped
    EXPECT_EQ(client.Exchange("90"), "#OV-ISP V2");
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    EXPECT_EQ(sim.Trace(), (Lines{"> 90", "< KOV-ISP V2", "> 90", "! no reply", "> 90",
                                  "< #OV-ISP V2", "> 90", "< KOV-ISP V2"}));
}

TEST(Sim_Terminal, SilentBoardAndOtherIdentity) {
    Sim_Process silent({"--silent"});
    ASSERT_TRUE(silent.Ok()) << silent.Error();
    Tty_Client quiet(silent.Path());
    EXPECT_EQ(quiet.Exchange("90", 300), "");
    EXPECT_EQ(silent.Commands(), Lines{"90"});

    Sim_Process other({"--identity", "kov-isp v2", "--firmware", "V9"});
    ASSERT_TRUE(other.Ok()) << other.Error();
    Tty_Client client(other.Path());
    EXPECT_EQ(client.Exchange("90"), "kov-isp v2");
    EXPECT_EQ(client.Exchange("91"), "V9");
}

TEST(Sim_Terminal, SplitRepliesArriveInPieces) {
    Sim_Process sim({"--split"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    EXPECT_GE(client.Pieces, 2);
}

TEST(Sim_Terminal, PacedAtTheBaudRateStillAnswers) {
    Sim_Process sim({"--baud", "9600", "--write-delay-us", "1000"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("160000"), "Ok");
    EXPECT_EQ(client.Exchange("110011223344556677"), "Ok");
    EXPECT_EQ(client.Exchange("160000"), "Ok");
    EXPECT_EQ(client.Exchange("22"), "0011223344556677");
}

TEST(Sim_Terminal, AnAdapterLatencyHandsEachReplyOverAtOnce) {
    // At 2400 baud a reply crawls in a character every 4 ms; an adapter holds
    // it back and passes it on in one piece.
    for (const char* latency : {"0", "2"}) {
        Sim_Process sim({"--baud", "2400", "--reply-latency-ms", latency});
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        Tty_Client client(sim.Path());
        EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
        EXPECT_EQ(client.Exchange("23"), "1E5206");
        if (std::string(latency) == "0")
            EXPECT_GT(client.Pieces, 2) << "paced, not held";
        else
            EXPECT_EQ(client.Pieces, 2) << "one piece per reply";
    }
}

TEST(Sim_Terminal, HangsUpAfterTheGivenCommands) {
    Sim_Process sim({"--hangup-after", "2"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    EXPECT_EQ(client.Exchange("91"), "V2.1.0 (simulated)");
    EXPECT_TRUE(client.Wait_Hang_Up(3000));
    EXPECT_TRUE(sim.Wait_Exit(3000));
}

TEST(Sim_Terminal, BadOptionsAreRefused) {
    for (const Lines& args : {Lines{"--chip", "AT89X99"}, Lines{"--baud", "fast"}, Lines{"--nope"},
                              Lines{"--reply-latency-ms", "soon"}}) {
        Sim_Process sim(args);
        EXPECT_FALSE(sim.Ok()) << args[0];
    }
}

} // namespace
} // namespace orvane::testing
